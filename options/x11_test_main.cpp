// The tests on a real X server; started with a child mode's option, this
// program plays that child instead.
#include <QCoreApplication>
#include <string_view>

#include "options/x11_test_support.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--dialog") return x11_test::runDialog(argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == "--report") return x11_test::runReport(argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == "--bug") return x11_test::runBugReport(argc, argv);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
