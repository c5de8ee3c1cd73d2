#pragma once
// Folder choosers: a tree of the folders below a root and a box of the
// places file systems are usually mounted, which can drive the tree.

#include "platform/gui/Controls.h"
#include "platform/rtl/ComponentLink.h"

#include <string>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// The visible (not dot-named) sub-folders of folder, sorted without regard
// to case. A link back to folder or to one of ancestors (a cycle) is left out.
std::vector<std::string> VisibleSubFolders(const std::string& folder, const std::vector<std::string>& ancestors);

// "/", the user's home, /home, /media/*, /mnt/*, /run/media/*/*: the
// folders of these that exist below systemRoot ("" for the real system).
std::vector<std::string> MountPoints(const std::string& systemRoot = "", const std::string& home = "");

class TDirectoryTree : public TWinControl {
public:
  explicit TDirectoryTree(TComponent* owner);
  ~TDirectoryTree() override;

  // The top folder shown; setting it also selects it.
  std::string Root() const { return FRoot; }
  void SetRoot(const std::string& value);
  // The selected folder, without a trailing "/". A folder outside Root
  // makes "/" the root; a missing one raises EInOutError.
  std::string Directory() const { return FDirectory; }
  void SetDirectory(const std::string& value);

  TNotifyEvent OnChange;

private:
  void Fill(QTreeWidgetItem* item);
  void Picked(QTreeWidgetItem* item);
  QTreeWidgetItem* Expose(const std::string& directory);

  QTreeWidget* FTree;
  std::string FRoot;
  std::string FDirectory;
  bool FQuiet = false;
};

class TDriveComboBox : public TWinControl {
public:
  explicit TDriveComboBox(TComponent* owner);
  ~TDriveComboBox() override;

  // The picked mount point; setting one not in the list does nothing.
  std::string Drive() const { return FDrive; }
  void SetDrive(const std::string& value);
  // Picks the mount point holding the folder (the longest that contains it).
  void SetDirectory(const std::string& directory);
  // The tree that follows the picked mount point.
  TDirectoryTree* DirTree() const { return FDirTree; }
  void SetDirTree(TDirectoryTree* value);

  TNotifyEvent OnChange;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void Change();

  QComboBox* FCombo;
  std::string FDrive;
  TComponentLink<TDirectoryTree> FDirTree{this};
  bool FQuiet = false;
};
