#pragma once
// The neural-network tab in each of its states, on canned bots and answers.

#include <QString>
#include <functional>

class QWidget;

// Calls `save` with a state's name, the tab (at the size the main window
// gives it) and the pop-up open over it, if any.
void renderGptTab(const std::function<void(const QString& name, QWidget& tab, QWidget* popup)>& save);
