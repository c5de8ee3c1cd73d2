/*
 * Lists folders on disk and shows them in two Qt-backed controls. VisibleSubFolders gives a
 * folder's children while skipping dot names and links that lead back up. TDirectoryTree builds
 * its tree from it lazily, one level per folder opened, keeping each item's full path in a data
 * role. MountPoints gathers candidate roots for TDriveComboBox, which sets the root of a linked
 * tree on each change. FQuiet flags keep the Qt change signals from acting while code moves the
 * selection itself.
 */
#include "platform/gui/FileCtrl.h"

#include "platform/gui/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An empty string stands for a path that cannot be resolved, such as a missing folder or a broken
// link.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path result = fs::canonical(path, ec);
  return ec ? std::string() : result.string();
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Avoids a double slash under the root: Join("/", "usr") gives "/usr" and Join("/usr", "lib")
// gives "/usr/lib".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/usr//" becomes "/usr"; "/" and "///" both end as "/" because one character is always kept.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// True when path is folder or lies below it.
bool IsWithin(const std::string& path, const std::string& folder) {
  // Any absolute path lies within "/". Otherwise the slash check keeps "/usrx" out of "/usr",
  // while "/usr/lib" is within it.
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

void AddFoldersOf(const std::string& pattern, std::vector<std::string>& out) {
  // No ancestors are passed, so only links back to pattern itself are dropped; a missing folder
  // adds nothing.
  for (const std::string& name : VisibleSubFolders(pattern, {})) out.push_back(Join(pattern, name));
}

// kPathRole holds an item's full path; kFilledRole marks items whose children have been read.
const int kPathRole = Qt::UserRole;
const int kFilledRole = Qt::UserRole + 1;

} // namespace

std::vector<std::string> VisibleSubFolders(const std::string& folder, const std::vector<std::string>& ancestors) {
  // Every comparison uses resolved paths, so a link in /a that points to /a, or to a folder above
  // it, matches an entry here and is skipped.
  std::vector<std::string> seen{Canonical(folder)};
  for (const std::string& a : ancestors) seen.push_back(Canonical(a));
  std::vector<std::string> result;
  std::error_code ec;
  // An error while reading ends the loop silently, keeping and sorting the names read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !IsFolder(it->path())) continue;
    const std::string target = Canonical(it->path().string());
    if (target.empty() || std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
    result.push_back(name);
  }
  std::sort(result.begin(), result.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return result;
}

std::vector<std::string> MountPoints(const std::string& systemRoot, const std::string& home) {
  // For systemRoot "/srv/x/", root becomes "/srv/x" and at("/home") gives "/srv/x/home"; "" keeps
  // the real folders and lists "/" first.
  const std::string root = Trimmed(systemRoot);
  const auto at = [&](const std::string& path) { return root + path; };
  std::vector<std::string> found{root.empty() ? "/" : root};
  const char* envHome = std::getenv("HOME");
  // The home folder comes from the argument or else from HOME, and is not placed below systemRoot.
  const std::string userHome = home.empty() ? (envHome ? envHome : "") : home;
  if (!userHome.empty() && IsFolder(userHome)) found.push_back(Trimmed(userHome));
  if (IsFolder(at("/home"))) found.push_back(at("/home"));
  AddFoldersOf(at("/media"), found);
  AddFoldersOf(at("/mnt"), found);
  std::vector<std::string> users;
  AddFoldersOf(at("/run/media"), users);
  // /run/media has a folder per user, and each of those has the volumes, hence two levels.
  for (const std::string& user : users) AddFoldersOf(user, found);
  std::vector<std::string> unique;
  // Duplicates are dropped while keeping first-seen order, so a home of /home appears once.
  for (const std::string& p : found)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  return unique;
}

// ---- TDirectoryTree ------------------------------------------------------------------------

TDirectoryTree::TDirectoryTree(TComponent* owner) : TWinControl(owner), FTree(new QTreeWidget) {
  SetWidget(FTree);
  ForwardEventsOf(FTree->viewport());
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(Left(), Top(), 145, 97);
  FTree->setHeaderHidden(true);
  FTree->setColumnCount(1);
  // Children are read when a folder is first opened, so deep trees cost nothing.
  QObject::connect(FTree, &QTreeWidget::itemExpanded, FTree,
                   [this](QTreeWidgetItem* item) { GuardedCall(this, [&] { Fill(item); }); });
  QObject::connect(FTree, &QTreeWidget::currentItemChanged, FTree, [this](QTreeWidgetItem* item) {
    if (!FQuiet && item != nullptr) GuardedCall(this, [&] { Picked(item); });
  });
  // FRoot starts empty, so this builds the tree and selects "/".
  SetRoot("/");
}

// Removes the connections whose lambdas capture this, so later signals from FTree cannot reach the
// destroyed control.
TDirectoryTree::~TDirectoryTree() { QObject::disconnect(FTree, nullptr, FTree, nullptr); }

void TDirectoryTree::SetRoot(const std::string& value) {
  const std::string root = Trimmed(value);
  if (!IsFolder(root)) throw EInOutError("Folder not found: " + value);
  // The same root only reselects it and keeps the existing items.
  if (root == FRoot) {
    SetDirectory(root);
    return;
  }
  FRoot = root;
  // Clearing and rebuilding change the current item; FQuiet keeps Picked from reporting those
  // changes.
  FQuiet = true;
  FTree->clear();
  auto* top = new QTreeWidgetItem(FTree, {QString::fromStdString(root)});
  top->setData(0, kPathRole, QString::fromStdString(root));
  // The indicator shows before the children are read; Fill hides it again when none are found.
  top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  FQuiet = false;
  SetDirectory(root);
}

void TDirectoryTree::Fill(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  std::vector<std::string> ancestors;
  // The parents' paths are passed as ancestors so that a link back to any of them is left out.
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent())
    ancestors.push_back(up->data(0, kPathRole).toString().toStdString());
  const std::string folder = item->data(0, kPathRole).toString().toStdString();
  for (const std::string& name : VisibleSubFolders(folder, ancestors)) {
    auto* child = new QTreeWidgetItem(item, {QString::fromStdString(name)});
    child->setData(0, kPathRole, QString::fromStdString(Join(folder, name)));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Opens the folders from the root down to directory; nullptr when a step is not shown.
QTreeWidgetItem* TDirectoryTree::Expose(const std::string& directory) {
  QTreeWidgetItem* item = FTree->topLevelItem(0);
  while (item != nullptr && item->data(0, kPathRole).toString().toStdString() != directory) {
    Fill(item);
    item->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && next == nullptr; ++i) {
      const std::string path = item->child(i)->data(0, kPathRole).toString().toStdString();
      if (IsWithin(directory, path)) next = item->child(i);
    }
    item = next;
  }
  return item;
}

void TDirectoryTree::SetDirectory(const std::string& value) {
  const std::string directory = Trimmed(value);
  if (!IsFolder(directory)) throw EInOutError("Folder not found: " + value);
  // SetRoot itself calls SetDirectory("/"), so OnChange may fire first for "/" and then again for
  // directory.
  if (!IsWithin(directory, FRoot)) SetRoot("/");
  FQuiet = true;
  QTreeWidgetItem* item = Expose(directory);
  // A folder that cannot be shown still becomes Directory, with no item selected.
  if (item != nullptr) FTree->setCurrentItem(item);
  FQuiet = false;
  if (directory == FDirectory) return;
  FDirectory = directory;
  if (OnChange) OnChange(this);
}

void TDirectoryTree::Picked(QTreeWidgetItem* item) {
  const std::string directory = item->data(0, kPathRole).toString().toStdString();
  if (directory == FDirectory) return;
  FDirectory = directory;
  if (OnChange) OnChange(this);
}

// ---- TDriveComboBox ------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(TComponent* owner) : TWinControl(owner), FCombo(new QComboBox) {
  SetWidget(FCombo);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
  SetTabStop(true);
  SetBounds(Left(), Top(), 145, 21);
  // MountPoints() without arguments lists "/" first, which matches FDrive and index 0.
  for (const std::string& p : MountPoints()) FCombo->addItem(QString::fromStdString(p));
  FCombo->setCurrentIndex(0);
  FDrive = "/";
  QObject::connect(FCombo, &QComboBox::currentIndexChanged, FCombo, [this](int index) {
    if (FQuiet || index < 0) return;
    GuardedCall(this, [&] {
      FDrive = FCombo->itemText(index).toStdString();
      Change();
    });
  });
}

TDriveComboBox::~TDriveComboBox() {
  QObject::disconnect(FCombo, nullptr, FCombo, nullptr);
  SetDirTree(nullptr);
}

void TDriveComboBox::SetDrive(const std::string& value) {
  const std::string drive = Trimmed(value);
  const int index = FCombo->findText(QString::fromStdString(drive));
  // A text not in the list, or the current drive, returns before anything changes.
  if (index < 0 || drive == FDrive) return;
  // FQuiet keeps the signal handler from calling Change a second time.
  FQuiet = true;
  FCombo->setCurrentIndex(index);
  FQuiet = false;
  FDrive = drive;
  Change();
}

// The longest mount point containing the path wins: with "/", "/home" and "/home/u" listed,
// "/home/u/docs" picks "/home/u". A path that nothing matches keeps "/".
void TDriveComboBox::SetDirectory(const std::string& directory) {
  const std::string path = Trimmed(directory);
  std::string best = "/";
  for (int i = 0; i < FCombo->count(); ++i) {
    const std::string drive = FCombo->itemText(i).toStdString();
    if (IsWithin(path, drive) && drive.size() > best.size()) best = drive;
  }
  SetDrive(best);
}

void TDriveComboBox::SetDirTree(TDirectoryTree* value) {
  if (FDirTree.Set(value) && FDirTree != nullptr) FDirTree->SetRoot(FDrive);
}

void TDriveComboBox::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  FDirTree.Removed(component, operation);
}

void TDriveComboBox::Change() {
  // SetRoot raises EInOutError if the drive's folder has gone since the list was built, and
  // OnChange is then not called.
  if (FDirTree != nullptr) FDirTree->SetRoot(FDrive);
  if (OnChange) OnChange(this);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TDirectoryTree, TWinControl>("TDirectoryTree").Event("OnChange", &TDirectoryTree::OnChange);
  RegisterClassInfo<TDriveComboBox, TWinControl>("TDriveComboBox")
      .Component("DirTree", &TDriveComboBox::DirTree, &TDriveComboBox::SetDirTree)
      .Event("OnChange", &TDriveComboBox::OnChange);
  return true;
}();

} // namespace
