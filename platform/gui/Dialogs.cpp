/*
 * Turns message requests into a TDialogRecord that ShowDialog hands to the installed seam or shows
 * in a QMessageBox. The open-file dialog likewise goes through its own seam or a QFileDialog, and
 * the choice is copied back into the component. Both seams live in function-local statics created
 * on first use. At static initialisation the file registers TOpenDialog's properties with their
 * defaults.
 */
#include "platform/gui/Dialogs.h"

#include "platform/gui/Mouse.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

// A function-local static exists at its first use, so a seam can be set from another file's static
// initialisation.
TDialogSeam& DialogSeam() {
  static TDialogSeam seam;
  return seam;
}

TOpenDialogSeam& OpenDialogSeam() {
  static TOpenDialogSeam seam;
  return seam;
}

struct TButtonInfo {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Qt;
  TModalResult Result;
};

// Order matters: buttons are added in this order, the default is the first preferred one met, and
// a pressed button maps back to the first row with its Qt button. Help answers mrNone.
constexpr TButtonInfo ButtonTable[] = {
    {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},  {mbHelp, QMessageBox::Help, mrNone},
};

std::string TypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    case mtCustom: break;
  }
  // mtCustom captions with the application's title, or nothing before the application exists.
  return Application != nullptr ? Application->Title() : std::string();
}

QMessageBox::Icon TypeIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

TModalResult ShowDialog(const TDialogRecord& dialog) {
  // A message box takes the mouse, as a modal form does: a control that
  // held it will not see its button's release.
  ReleaseMouse();
  // The seam sees the dialog even after the session has ended, and the mouse is released in both
  // cases.
  if (DialogSeam()) return DialogSeam()(dialog);
  // Nobody is left to answer once the session has ended.
  if (Application != nullptr && Application->SessionEnded()) return mrCancel;
  QMessageBox box(TypeIcon(dialog.Type), QString::fromStdString(dialog.Caption),
                  QString::fromStdString(DialogDisplayText(dialog.Text)));
  // Plain text keeps Qt from reading markup in the message as rich text.
  box.setTextFormat(Qt::PlainText);
  QAbstractButton* defaultButton = nullptr;
  for (const TButtonInfo& info : ButtonTable) {
    if (!dialog.Buttons.Contains(info.Button)) continue;
    QAbstractButton* button = box.addButton(info.Qt);
    const bool preferred = info.Button == mbOK || info.Button == mbYes || info.Button == mbRetry ||
                           info.Button == mbAbort;
    // Preferred buttons are met in table order, Yes, OK, Abort, Retry: mbOKCancel gets OK,
    // mbYesNoCancel gets Yes.
    if (defaultButton == nullptr && preferred) defaultButton = button;
  }
  // An empty button set still gets OK, which maps back to mrOk.
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  if (auto* pushButton = qobject_cast<QPushButton*>(defaultButton)) box.setDefaultButton(pushButton);
  // A nested loop: timers and posted messages go on while it runs.
  box.exec();
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const TButtonInfo& info : ButtonTable)
    if (info.Qt == pressed) return info.Result;
  // Closing the box without a button gives NoButton, which no row has.
  return mrCancel;
}

} // namespace

void SetDialogSeam(TDialogSeam seam) { DialogSeam() = std::move(seam); }

void SetOpenDialogSeam(TOpenDialogSeam seam) { OpenDialogSeam() = std::move(seam); }

std::string DialogDisplayText(const std::string& text) {
  // The pair \r\n is replaced first so it becomes one break, not two; "a\r\n\rb" becomes "a\nb"
  // after the second step.
  std::string lines = StringReplaceAll(text, "\r\n", "\n");
  lines = StringReplaceAll(lines, "\n\r", "\n");
  lines = StringReplaceAll(lines, "\r", "\n");
  std::string out;
  std::size_t column = 0;
  for (char c : lines) {
    if (c == '\t') {
      // Spaces up to the next multiple of 8: at column 3 a tab adds 5, at column 8 it adds 8.
      const std::size_t spaces = 8 - column % 8;
      out.append(spaces, ' ');
      column += spaces;
      continue;
    }
    out += c;
    // Columns count characters, not the continuation bytes of UTF-8.
    if (c == '\n')
      column = 0;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++column;
  }
  return out;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        std::int32_t helpCtx) {
  TDialogRecord dialog;
  dialog.Caption = TypeCaption(type);
  dialog.Text = text;
  dialog.Type = type;
  dialog.Buttons = buttons;
  dialog.HelpCtx = helpCtx;
  return ShowDialog(dialog);
}

void ShowMessage(const std::string& text) { MessageDlg(text, mtCustom, TMsgDlgButtons{mbOK}, 0); }

// ---- TOpenDialog ---------------------------------------------------------------------------

std::vector<std::string> TOpenDialog::NameFilters() const {
  std::vector<std::string> filters;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = FFilter.find('|', start);
    // Splitting keeps empty parts, and an empty filter gives one empty part, hence no pairs.
    parts.push_back(FFilter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Parts pair as description and patterns; a lone last part is dropped. "Audio|*.mp3;*.wav|All
  // files|*" gives "Audio (*.mp3 *.wav)" and "All files (*)".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    filters.push_back(parts[i] + " (" + StringReplaceAll(parts[i + 1], ";", " ") + ")");
  return filters;
}

bool TOpenDialog::Execute() {
  if (OpenDialogSeam()) return OpenDialogSeam()(*this);
  QFileDialog dialog(nullptr, QString::fromStdString(FTitle), QString::fromStdString(FInitialDir));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(FOptions.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
  QStringList filters;
  for (const std::string& f : NameFilters()) filters.append(QString::fromStdString(f));
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex is 1-based; one outside the list leaves Qt's own choice.
    if (FFilterIndex >= 1 && FFilterIndex <= filters.size()) dialog.selectNameFilter(filters[FFilterIndex - 1]);
  }
  if (!FDefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(FDefaultExt));
  if (!FFileName.empty()) dialog.selectFile(QString::fromStdString(FFileName));
  // A cancel leaves FileName, Files and FilterIndex as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  FFiles.clear();
  for (const QString& file : dialog.selectedFiles()) FFiles.push_back(file.toStdString());
  if (FFiles.empty()) return false;
  FFileName = FFiles.front();
  // indexOf answers -1 when the selected filter is not in the list, so FilterIndex becomes 0, as
  // it does with no filters at all.
  FFilterIndex = static_cast<std::int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

namespace {

const bool registered = [] {
  // Runs once at static initialisation; the defaults given match the members' initial values.
  RegisterClassInfo<TOpenDialog, TComponent>("TOpenDialog")
      .String("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle, "")
      .String("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter, "")
      .Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex, 1)
      .String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir, "")
      .String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt, "")
      .String("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName, "")
      .Set("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions, OpenOptionNames,
           TOpenOptions{ofHideReadOnly});
  return true;
}();

} // namespace
