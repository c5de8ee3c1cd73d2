#pragma once
// A line edit whose every insertion of text that does not come through the
// key dispatch (pasting by key, by the middle button or from the context
// menu) passes its owner's character filter first. Typed characters pass the
// owner's key events on their way in; pasted ones come here. Private to the
// platform layer (it includes Qt).

#include <QClipboard>
#include <QLineEdit>
#include <QString>

#include <functional>

class TFilteredLineEdit : public QLineEdit {
public:
  // The text as the owner lets it in; empty lets nothing in.
  using TFilter = std::function<QString(const QString& text)>;

  explicit TFilteredLineEdit(TFilter filter, QWidget* parent = nullptr);

  // Inserts the clipboard's text (or the selection's) as the filter leaves it.
  void FilteredPaste(QClipboard::Mode mode);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  TFilter FFilter;
};

// Each character of text through keyPress, as if typed, up to the first line
// break (a line edit holds one line); a character keyPress sets to 0 is
// left out. keyPress answers false when its control went away meanwhile:
// nothing is left then.
QString FilterTypedText(const QString& text, const std::function<bool(char32_t& key)>& keyPress);
