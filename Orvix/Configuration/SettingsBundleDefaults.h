#pragma once
// The NSUserDefaults (TOVExtensions) category: the defaults that the settings bundle declares, collected so that they
// can be registered before anything reads a preference. The settings bundle is "Settings.bundle" at the top of the main
// bundle; its "Root.plist" and each child pane ("PSChildPaneSpecifier" with "File", found beside the list that names it
// as "<File>.plist") hold "PreferenceSpecifiers", whose entries with a "Key" and a "DefaultValue" give one default
// each. Stateless; safe on any thread.
#include <string>

#include "platform/base/Value.h"

namespace orvix {

// A new dictionary of every default of "Settings.bundle/Root.plist" and its child panes.
base::Dictionary tovSettingsBundleDefaults();

// Adds the defaults of the list at the path and of its child panes, in order (a later key replaces an earlier
// one). A missing or malformed list adds nothing. A child pane without "File" is a fault, reported by the
// framework's assertion and skipped; a pane that names a list already being read (a loop) is skipped.
void tovSetDefaults(base::Dictionary& defaults, const std::string& preferencesFile);

}  // namespace orvix
