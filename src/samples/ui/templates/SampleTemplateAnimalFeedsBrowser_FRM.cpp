/*
 * Specialises the template list for animal-feed templates. The base is built with the animal-feed
 * personality, and the overrides send the user to the animal-feed template and sample editors and
 * let any current row become a sample.
 */
#include "samples/ui/templates/SampleTemplateAnimalFeedsBrowser_FRM.h"

#include "base/ProductNames.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"

void TSampleTemplateAnimalFeedsBrowserFrm::ShowTemplates(QObject *owner)
{
    TBasefrm::CreateAndShow<TSampleTemplateAnimalFeedsBrowserFrm>(SampleBrowserFormKey(), owner, true);
}

TSampleTemplateAnimalFeedsBrowserFrm::TSampleTemplateAnimalFeedsBrowserFrm(QObject *AOwner)
    : TSampleTemplateBrowserFrm(AOwner, Varnex::PersonalityAnimalFeed)
{
}

void TSampleTemplateAnimalFeedsBrowserFrm::ShowTemplateEditor(const QString &uuid)
{
    // An empty uuid opens a new template under NewFormKey; an existing one opens under FormKey.
    TSampleTemplateEditAnimalFeedsFrm::ShowEditor(this, uuid,
                                                  uuid.isEmpty() ? TSampleTemplateEditAnimalFeedsFrm::NewFormKey()
                                                                 : TSampleTemplateEditAnimalFeedsFrm::FormKey());
}

void TSampleTemplateAnimalFeedsBrowserFrm::ShowSampleEditor(const QString &sampleUuid)
{
    auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
    defaults->Uuid = sampleUuid;
    TSampleEditAnimalFeedsFrm::ShowEditor(this, std::move(defaults), SampleEditorFormKey());
}

bool TSampleTemplateAnimalFeedsBrowserFrm::CanCreateSampleFromCurrent() const
{
    // Unlike the base rule, PARENT_ID is not checked: any current row qualifies.
    return !CurrentUuid().isEmpty();
}
