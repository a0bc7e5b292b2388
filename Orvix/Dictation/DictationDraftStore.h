#pragma once
// Unsaved reports kept on disk when a session ends with nobody there to ask (the idle time-out, a signal to end,
// a server that is gone or ends the session), so that the report form can offer them back when the same user
// opens the same study on the same server again.
//
// One file a report under "<user data directory>/drafts", named by a digest of user, server and study (no patient
// data in a name), written whole through a temporary file and a rename, readable by the user alone (0600, in a
// directory of mode 0700). Drafts hold patient data: nothing of them is ever logged. Main thread.
//
// A draft lives for kMaxAge (30 days) from when it was last kept: an older one is removed instead of being loaded,
// and removeExpired() clears every such file at start. Its age runs on the wall clock (base::wallNow).
#include <optional>
#include <string>

namespace orvix {

struct DictationDraft {
    std::string user;
    std::string server;
    std::string studyInstanceUID;
    std::optional<std::string> patientName;
    std::optional<std::string> clinicalHistory;
    std::optional<std::string> findings;
    std::optional<std::string> impressions;
    // The report went out and no answer came: the server may hold it already, so it is looked for among the
    // study's reports before it is sent again.
    bool mayHaveBeenSaved = false;
    // When it was kept, in seconds since 1970 (wall clock); set by save().
    double keptAt = 0;
};

class DictationDraftStore {
public:
    static std::string directory();
    static std::string pathFor(const std::string& user, const std::string& server, const std::string& studyInstanceUID);
    static constexpr double kMaxAge = 30.0 * 24 * 60 * 60;

    // False when the file could not be written; `error` then says why, in words for the reader.
    static bool save(const DictationDraft& draft, std::string* error = nullptr);
    // Nothing for a missing or unreadable file, or one that belongs to another user, server or study.
    static std::optional<DictationDraft> load(const std::string& user, const std::string& server,
                                              const std::string& studyInstanceUID);
    static void remove(const std::string& user, const std::string& server, const std::string& studyInstanceUID);
    // Removes every draft older than kMaxAge.
    static void removeExpired();
};

}  // namespace orvix
