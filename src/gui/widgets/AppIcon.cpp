#include "gui/widgets/AppIcon.h"

#include <QString>

// Resources of a static library are registered by hand; outside any
// namespace, as the macro requires.
static void RegisterIconResources() { Q_INIT_RESOURCE(AppIcon); }

namespace tallyra::app::ui {

QIcon AppIcon() {
  static const QIcon icon = [] {
    RegisterIconResources();
    QIcon made;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      made.addFile(QStringLiteral(":/tallyra/tallyra-%1.png").arg(size), QSize(size, size));
    }
    return made;
  }();
  return icon;
}

}  // namespace tallyra::app::ui
