#pragma once
// The main view on a few demo lists: the tree with a response open, the
// search results and the empty tree.

#include <QString>
#include <functional>

class QWidget;

namespace ui {
class StateWrapper;
}

// Shows each state in the shell's current screen and calls `save` with its name.
void renderMainView(ui::StateWrapper& state, QWidget& window, const std::function<void(const QString& name)>& save);
