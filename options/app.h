#pragma once
// The application object's part that every form shares: its title, and the
// message and error boxes shown under it.

#include <exception>
#include <string>
#include <string_view>

namespace prefer {
class TPreferences;
}
namespace qorprefer {
class TQorPreferences;
}

namespace options {

// The two preference components as every form of the program carries them:
// App "Quillomate", Company "Morvane", loaded.
void setUpPreferences(prefer::TPreferences& p, std::string_view windowName);
void setUpPreferences(qorprefer::TQorPreferences& p, bool keepWindowPosition, std::string_view windowName);

const std::string& applicationTitle();
void setApplicationTitle(std::string_view title);

// A plain message under the application's title.
void showMessage(std::string_view text);
// The application's error box for an exception that ended an action; a
// silent abort shows nothing.
void showException(const std::exception& e);

}  // namespace options
