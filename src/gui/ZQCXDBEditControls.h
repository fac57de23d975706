#pragma once

// The data-aware edit controls: each editor binds one column of a dataset (TzqcxDBEditorBase) and
// lives in a file of its own. This header gathers them for the forms, which use many of them at
// once, so that a form names one header rather than a dozen.
#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXDBTextEdit.h"
#include "gui/ZQCXDBButtonEdit.h"
#include "gui/ZQCXDBTimeEdit.h"
#include "gui/ZQCXDBMemo.h"
#include "gui/ZQCXDBCheckBox.h"
#include "gui/ZQCXDBDateEdit.h"
#include "gui/ZQCXDBSpinEdit.h"
#include "gui/ZQCXDBCurrencyEdit.h"
#include "gui/ZQCXDBComboBox.h"
#include "gui/ZQCXDBImageComboBox.h"
#include "gui/ZQCXDBLookupComboBox.h"
#include "gui/ZQCXDBRadioGroup.h"
#include "gui/ZQCXDBLabel.h"
