/*
 * Keeps one SampleChanges, made on first use, that announce() and every listener share.
 */
#include "samples/SampleChanges.h"

SampleChanges &SampleChanges::instance()
{
    static SampleChanges changes;
    return changes;
}
