#pragma once
// The ZIP archive writer of the bug report, on libzip. The archive is built in
// memory and written to the temp folder through its safe creation, so it
// gets mode 0600 and never follows a link planted under its name.

#include "options/report.h"

namespace options {

class ZipArchiveWriter : public ArchiveWriter {
 public:
  int addFiles(std::string_view archiveName, const std::vector<std::string>& files, int level) override;
};

}  // namespace options
