/*
 * Binds the main window's two template actions to opening the food and the animal-feed template
 * browsers, each under its own form key. The handlers hold a pointer to the window, which must
 * outlive them.
 */
#include "app/TemplateActions.h"

#include "app/Main_FRM.h"
#include "samples/ui/templates/SampleTemplateAnimalFeedsBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateBrowser_FRM.h"

void TemplateActions::install(TMainfrm &window)
{
    TMainfrm *w = &window;
    window.SetActionHandler(window.actShowSampleTemplates, [w]() {
        TBasefrm::CreateAndShow<TSampleTemplateBrowserFrm>(TSampleTemplateBrowserFrm::FormKey(), w, false);
    });
    window.SetActionHandler(window.actShowSampleTemplatesAF, [w]() {
        TBasefrm::CreateAndShow<TSampleTemplateAnimalFeedsBrowserFrm>(TSampleTemplateAnimalFeedsBrowserFrm::FormKey(), w,
                                                                      false);
    });
}
