#pragma once
// The buttons of the main navigation bar, kept by key and arranged on one navigation item for the navigation
// state in force: the study browser and search buttons on the left (the search button withheld in restricted
// mode), the menu button and, during a collaboration, the markup button on the right. Registering a button, the
// restricted flag and a reset take effect at the next arrangement (setNavigationState or updateNavigationBar).
// Disabling the bar disables every button on it except the menu button, which stays usable. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Object.h"

namespace ui {
class BarButtonItem;
class NavigationItem;
}

namespace orvix {

inline constexpr const char* StudyBrowserButtonKey = "StudyBrowserButton";
inline constexpr const char* SearchButtonKey = "SearchButton";
inline constexpr const char* MenuButtonKey = "MenuButton";
inline constexpr const char* CollaborationAcetateButtonKey = "CollaborationAcetateButton";

// Any other value counts as normal.
enum OrvixNavigationState : std::uint64_t {
    OrvixNavigationStateNormal = 0,
    OrvixNavigationStateCollaborationParticipant = 1,
    OrvixNavigationStateCollaborationParticipantWithAcetate = 2,
    OrvixNavigationStateCollaborationHost = 3,
};

class OrvixMainNavigationItemController : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixMainNavigationItemController>;
    static Ref create(std::shared_ptr<ui::NavigationItem> navigationItem);

    bool searchIsRestricted() const { return _searchIsRestricted; }
    void setSearchIsRestricted(bool restricted) { _searchIsRestricted = restricted; }
    bool enabled() const { return _enabled; }
    std::uint64_t navigationState() const { return _navigationState; }
    void setNavigationState(std::uint64_t state);
    const std::shared_ptr<ui::NavigationItem>& navigationItem() const { return _navigationItem; }

    void addBarButtonItem(std::shared_ptr<ui::BarButtonItem> item, const std::string& key);
    void updateNavigationBar();
    void enableNavigationBar(bool enabled);
    void updateTitle(const std::string& title);
    void resetNavigationBar();

private:
    explicit OrvixMainNavigationItemController(std::shared_ptr<ui::NavigationItem> item);
    std::vector<std::shared_ptr<ui::BarButtonItem>> leftButtons() const;
    std::shared_ptr<ui::BarButtonItem> button(const std::string& key) const;

    bool _searchIsRestricted = false;
    bool _enabled = true;
    std::uint64_t _navigationState = OrvixNavigationStateNormal;
    std::shared_ptr<ui::NavigationItem> _navigationItem;
    std::unordered_map<std::string, std::shared_ptr<ui::BarButtonItem>> _availableBarButtonItems;
};

}  // namespace orvix
