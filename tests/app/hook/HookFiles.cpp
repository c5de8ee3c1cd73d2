/*
 * Writes the files the test hook answers through, each only when its environment variable names a
 * path: a ready marker, PNG screenshots of a widget, and report lines appended one at a time.
 */
#include "app/hook/HookFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace hook {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void WriteReady() {
  const std::string file = Env("TUNEBARN_HOOK_READY");
  if (file.empty()) return;
  // Written aside and renamed, so the test never reads half a file.
  const QString temp = QString::fromStdString(file + ".part");
  QFile out(temp);
  if (out.open(QIODevice::WriteOnly)) {
    out.write("ready\n");
    out.close();
    // QFile::rename does not replace an existing file, so the old one is removed first.
    QFile::remove(QString::fromStdString(file));
    QFile::rename(temp, QString::fromStdString(file));
  }
}

bool SaveShot(QWidget& widget, const std::string& name) {
  const std::string folder = Env("TUNEBARN_HOOK_SHOTS");
  if (folder.empty()) return false;
  // The folder is created on each call, so shots can go to a path that does not exist yet.
  QDir().mkpath(QString::fromStdString(folder));
  const QString file = QString::fromStdString(folder + "/" + name + ".png");
  if (widget.grab().toImage().save(file, "PNG")) return true;
  std::fprintf(stderr, "hook: %s not saved\n", file.toStdString().c_str());
  return false;
}

void Report(const std::string& line) {
  const std::string file = Env("TUNEBARN_HOOK_REPORT");
  if (file.empty()) return;
  // Opened for each line: a program that ends abruptly loses nothing written.
  if (std::FILE* out = std::fopen(file.c_str(), "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

} // namespace hook
