#pragma once

#include <QObject>

// Tells the open sample lists that samples were written elsewhere: by an editor's save, or a new
// sample made from a template. A list that hears it reads its rows and counts again, so that what
// it shows stays current while it is open beside the window that made the change.
class SampleChanges : public QObject
{
    Q_OBJECT
public:
    static SampleChanges &instance();
    // Samples of the local store were added or changed.
    static void announce() { emit instance().changed(); }

signals:
    void changed();
};
