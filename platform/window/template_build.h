#pragma once

// Makes the widgets of a dialog template's controls on the dialog's surface, at their places
// in dialog units. Framework-internal.

#include "platform/list_box.h"
#include "platform/resource_set.h"
#include "platform/window/list_view.h"
#include "platform/window/qt_support.h"

#include <functional>
#include <map>
#include <vector>

class QWidget;
class TDialog;

void BuildControls(TDialog* owner, QWidget* surface, const DialogTemplate& t,
                   const DialogMetrics& m, std::map<int, QWidget*>* by_id,
                   const std::function<TListBox*(const ControlTemplate&)>& list_for,
                   std::vector<ListBoxView*>* views, const bool* running);
