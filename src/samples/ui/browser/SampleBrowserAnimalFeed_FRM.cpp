/*
 * Builds the sample browser with the animal-feed make-up and nothing more.
 */
#include "samples/ui/browser/SampleBrowserAnimalFeed_FRM.h"

TSampleBrowserAnimalFeedFrm::TSampleBrowserAnimalFeedFrm(QObject *AOwner)
    : TSampleBrowserFrm(AOwner, SampleBrowserConfig::animalFeed())
{
}
