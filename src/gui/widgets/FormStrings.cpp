/*
 * Reads a window's texts from one section of the strings file and puts each on its named
 * component, and builds the translation dump from a window's children. LoadFormStrings makes one
 * TFormStrings, whose file is read at construction; Apply reads each key with its built-in
 * fallback and sends "Caption" and "Self" to the window title, any other key to the descendant of
 * that objectName through SetComponentText, which picks the setter by the component's type.
 * DumpFormStrings walks the children depth first and saves the dump even when the walk throws.
 */
#include "gui/widgets/FormStrings.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <stdexcept>

#include "gui/widgets/TBitBtn.h"
#include "i18n/FormStringDump.h"
#include "i18n/StringsFile.h"

namespace tallyra::i18n::ui {

namespace {

bool IsWindowTitleKey(const std::string& key) { return key == "Caption" || key == "Self"; }

// An action counts only when a QMenu holds it; an action shown only on a toolbar or a widget gives
// no dump entry.
bool IsMenuItem(const QAction* action) {
  for (const QObject* user : action->associatedObjects()) {
    if (qobject_cast<const QMenu*>(user) != nullptr) return true;
  }
  return false;
}

// The entries one component gives in the dump, in the order of its kinds.
void AddDumpEntries(const QObject* component, TFormStringDump& dump) {
  const std::string name = component->objectName().toStdString();
  // Unnamed children and Qt's internal ones (names beginning "qt_") give nothing; rfind from
  // position 0 tests only the prefix.
  if (name.empty() || name.rfind("qt_", 0) == 0) return;
  auto add = [&](const QString& text) { dump.Add(name, text.toStdString()); };
  // The first type that matches decides, so a group box or label never reaches the button branch.
  if (const auto* menu = qobject_cast<const QMenu*>(component)) {
    add(menu->title());
  } else if (const auto* action = qobject_cast<const QAction*>(component)) {
    if (IsMenuItem(action)) add(action->text());
  } else if (const auto* label = qobject_cast<const QLabel*>(component)) {
    add(label->text());
  } else if (const auto* group = qobject_cast<const QGroupBox*>(component)) {
    add(group->title());
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(component)) {
    const bool known = qobject_cast<const QPushButton*>(component) || qobject_cast<const QCheckBox*>(component) ||
                       qobject_cast<const QRadioButton*>(component) ||
                       qobject_cast<const QToolButton*>(component);
    if (known) add(button->text());
    // TBitBtn derives from QPushButton and so already passed `known`; this second add gives its
    // picture-button entry, two equal lines per TBitBtn.
    if (qobject_cast<const TBitBtn*>(component)) add(button->text());
  }
}

// Pre-order: a child's entry comes before those of its own children, and siblings follow
// children(), which is creation order.
void DumpChildren(const QObject* parent, TFormStringDump& dump) {
  for (const QObject* child : parent->children()) {
    AddDumpEntries(child, dump);
    DumpChildren(child, dump);
  }
}

}  // namespace

// Members are built in declaration order, so file_ opens the name fileName_ has already resolved,
// the file in use when none is given.
TFormStrings::TFormStrings(std::string section, std::string fileName)
    : section_(std::move(section)),
      fileName_(fileName.empty() ? StringsFilePath() : std::move(fileName)),
      file_(fileName_) {}

QString TFormStrings::Read(const std::string& key, const QString& builtIn) const {
  return QString::fromStdString(file_.Text(section_, key, builtIn.toStdString()));
}

void TFormStrings::Apply(QWidget* form, const TFormString& text) const {
  const QString value = Read(text.Key, text.Text);
  if (IsWindowTitleKey(text.Key)) {
    form->setWindowTitle(value);
    return;
  }
  // findChild searches all descendants, not only direct children, and takes the first with that
  // name.
  QObject* component = form->findChild<QObject*>(QString::fromLatin1(text.Key));
  if (component == nullptr) {
    // A listed key with no component is a mistake in the window's code, not in the file, so it
    // throws instead of being skipped.
    throw std::logic_error("No component " + std::string(text.Key) + " in " + section_);
  }
  SetComponentText(component, value);
}

// An exception from Apply stops the loop at that key; the texts applied before it stay.
void LoadFormStrings(QWidget* form, const std::string& section, std::initializer_list<TFormString> texts) {
  const TFormStrings strings(section);
  for (const TFormString& text : texts) strings.Apply(form, text);
}

void SetComponentText(QObject* component, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(component)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(component)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
    group->setTitle(text);
  } else if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->setTitle(text);
  } else if (auto* action = qobject_cast<QAction*>(component)) {
    action->setText(text);
  } else if (auto* widget = qobject_cast<QWidget*>(component); widget && widget->isWindow()) {
    widget->setWindowTitle(text);
  } else {
    throw std::logic_error("Component " + component->objectName().toStdString() + " shows no text");
  }
}

void DumpFormStrings(QWidget* form, const std::string& name, const std::string& folder) {
  TFormStringDump dump(name);
  // The catch saves what was gathered up to the failure, then rethrows the original; if Save
  // throws there, its exception goes out instead.
  try {
    DumpChildren(form, dump);
  } catch (...) {
    dump.Save(folder);
    throw;
  }
  dump.Save(folder);
}

}  // namespace tallyra::i18n::ui
