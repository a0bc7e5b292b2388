#pragma once
// The server's configuration of the study browser and the viewer for one session, as one study-browser
// configuration request read it: search defaults and supported modalities, the dictation and image-exchange
// entries, the visible search fields, the inactivity logout timer and the restricted launch mode. It only carries
// values; every reader decides what an absent one means. The audio-video entry and the dictation type are never
// filled.
//
// The entries may hold values the server issues to be passed on as they are (an image-exchange token, the
// dictation licence and partner identifiers): they stay in memory, are never archived, and description() names
// the entries' keys only, never their values. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityOption.h"
#include "Orvix/Models/SearchCriteriaDefaults.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace orvix {

class StudyBrowserConfiguration : public base::Object {
public:
    using Ref = std::shared_ptr<StudyBrowserConfiguration>;
    using Entry = std::optional<base::Dictionary>;

    // init: every entry absent, the restricted launch mode off.
    static Ref create() { return Ref(new StudyBrowserConfiguration); }

    const SearchCriteriaDefaults::Ref& searchCriteriaDefaults() const { return _searchCriteriaDefaults; }
    void setSearchCriteriaDefaults(SearchCriteriaDefaults::Ref defaults) { _searchCriteriaDefaults = std::move(defaults); }
    const std::optional<std::vector<ModalityOption::Ref>>& supportedModalities() const { return _supportedModalities; }
    void setSupportedModalities(std::optional<std::vector<ModalityOption::Ref>> modalities) {
        _supportedModalities = std::move(modalities);
    }
    const Entry& imageExchangeServerInfo() const { return _imageExchangeServerInfo; }
    void setImageExchangeServerInfo(Entry entry) { _imageExchangeServerInfo = std::move(entry); }
    const Entry& dictationInformation() const { return _dictationInformation; }
    void setDictationInformation(Entry entry) { _dictationInformation = std::move(entry); }
    const std::optional<std::string>& dictationType() const { return _dictationType; }
    void setDictationType(std::optional<std::string> type) { _dictationType = std::move(type); }
    const Entry& audioVideoServerInfo() const { return _audioVideoServerInfo; }
    void setAudioVideoServerInfo(Entry entry) { _audioVideoServerInfo = std::move(entry); }
    // The name keeps its historical spelling.
    const std::optional<std::vector<std::string>>& searchFieldsVisiblity() const { return _searchFieldsVisiblity; }
    void setSearchFieldsVisiblity(std::optional<std::vector<std::string>> fields) {
        _searchFieldsVisiblity = std::move(fields);
    }
    // Seconds; present but not a number when the document gave no usable value.
    const std::optional<double>& inactivityLogoutTimer() const { return _inactivityLogoutTimer; }
    void setInactivityLogoutTimer(std::optional<double> seconds) { _inactivityLogoutTimer = seconds; }
    bool restrictedURLLaunchMode() const { return _restrictedURLLaunchMode; }
    void setRestrictedURLLaunchMode(bool restricted) { _restrictedURLLaunchMode = restricted; }

    std::string description() const override;

private:
    StudyBrowserConfiguration() = default;

    SearchCriteriaDefaults::Ref _searchCriteriaDefaults;
    std::optional<std::vector<ModalityOption::Ref>> _supportedModalities;
    Entry _imageExchangeServerInfo;
    Entry _dictationInformation;
    std::optional<std::string> _dictationType;
    Entry _audioVideoServerInfo;
    std::optional<std::vector<std::string>> _searchFieldsVisiblity;
    std::optional<double> _inactivityLogoutTimer;
    bool _restrictedURLLaunchMode = false;
};

}  // namespace orvix
