// Makes the controls of a window: each is owned by its parent widget (Qt
// deletes children with their parent, so nothing else may delete them) and
// carries its component name, under which the strings file and the
// translation dump find it. Layouts are owned by the widget or layout
// that holds them.
#pragma once

#include <QBoxLayout>
#include <QString>
#include <utility>

namespace tallyra::app::ui {

/// A `T` made with `args` and `parent` (as its last argument), named `name`.
template <class T, class... Args>
T* MakeChild(QWidget* parent, const char* name, Args&&... args) {
  T* child = new T(std::forward<Args>(args)..., parent);  // owned by parent
  child->setObjectName(QString::fromLatin1(name));
  return child;
}

/// A new layout `T` added at the end of `owner`, which owns it.
template <class T>
T* AddChildLayout(QBoxLayout* owner) {
  T* child = new T;  // owned by owner from the next line on
  owner->addLayout(child);
  return child;
}

}  // namespace tallyra::app::ui
