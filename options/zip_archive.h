#pragma once
// The ZIP archive writer of the bug report, on libzip. The archive is built in
// memory and written as a new file (mode 0600, never through a link), so a
// failure leaves no half-written archive behind a name already in use.

#include "options/report.h"

namespace options {

class ZipArchiveWriter : public ArchiveWriter {
 public:
  int addFiles(const std::string& archivePath, const std::vector<std::string>& files, int level) override;
};

}  // namespace options
