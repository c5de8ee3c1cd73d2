/*
 * A QLineEdit whose paste shortcut, middle-button selection paste and context-menu Paste all send
 * the clipboard text through FFilter before inserting it, with drops turned off. FilterTypedText
 * turns a per-character key handler into such a filter.
 */
#include "platform/gui/FilteredLineEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <memory>
#include <utility>

TFilteredLineEdit::TFilteredLineEdit(TFilter filter, QWidget* parent)
    : QLineEdit(parent), FFilter(std::move(filter)) {
  setAcceptDrops(false);
}

void TFilteredLineEdit::FilteredPaste(QClipboard::Mode mode) {
  // A read-only edit pastes nothing, and an empty filter result inserts nothing.
  if (isReadOnly()) return;
  const QString filtered = FFilter(QApplication::clipboard()->text(mode));
  if (!filtered.isEmpty()) insert(filtered);
}

void TFilteredLineEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    FilteredPaste(QClipboard::Clipboard);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TFilteredLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  // Only platforms with a selection clipboard get the filtered middle-button paste; elsewhere the
  // base class handles the release.
  if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    FilteredPaste(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void TFilteredLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The standard menu is built for each request; the Paste action, found by its object name, has
  // its connections replaced, and the menu is deleted when exec returns.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  for (QAction* action : menu->actions()) {
    if (action->objectName() != QStringLiteral("edit-paste")) continue;
    action->disconnect();
    connect(action, &QAction::triggered, this, [this] { FilteredPaste(QClipboard::Clipboard); });
  }
  menu->exec(event->globalPos());
}

// keyPress may change a character or set it to 0 to drop it; a single refusal rejects the whole
// text. Reading stops at the first line break, so "ab\ncd" gives at most "ab".
QString FilterTypedText(const QString& text, const std::function<bool(char32_t& key)>& keyPress) {
  QString out;
  for (char32_t ch : text.toUcs4()) {
    if (ch == U'\r' || ch == U'\n') break;
    if (!keyPress(ch)) return {};
    if (ch != 0) out += QString::fromUcs4(&ch, 1);
  }
  return out;
}
