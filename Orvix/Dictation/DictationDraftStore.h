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
//
// The store is shared by every window of the program the user opens: a report form claims the draft it writes or
// takes back (DictationDraftClaim), so that two windows never hold, and never send, one draft.
#include <memory>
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
    // When the post that left it in doubt went without an answer, in seconds since 1970 (wall clock); 0 when not in
    // doubt. A draft kept before drafts recorded it reads its keptAt here: the doubt arose then at the latest.
    double doubtedAt = 0;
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
    // Removes every draft older than kMaxAge, and the claim files nobody holds of drafts that are gone.
    static void removeExpired();
};

// One form's hold on the draft of one report, across the processes of the user: while it lives no other claim on
// that draft is had, in this program or another. An advisory lock (flock) on a file beside the draft, so the system
// lets go of it however the program ends. The claim files lie apart from the drafts, in "<user data
// directory>/draft-claims" under the draft's name; one goes with the last claim once its draft is gone.
class DictationDraftClaim {
public:
    // Nothing when another claim holds the draft. Where the drafts' directory takes no file, the claim holds no
    // lock (and says so in the log): the reader's draft stays theirs to take back and to send.
    static std::unique_ptr<DictationDraftClaim> take(const std::string& user, const std::string& server,
                                                     const std::string& studyInstanceUID);
    ~DictationDraftClaim();
    DictationDraftClaim(const DictationDraftClaim&) = delete;
    DictationDraftClaim& operator=(const DictationDraftClaim&) = delete;

    bool isFor(const std::string& user, const std::string& server, const std::string& studyInstanceUID) const;
    static std::string directory();
    // The claim file of a draft's file.
    static std::string lockPathFor(const std::string& draftPath);

private:
    DictationDraftClaim(std::string draftPath, int descriptor) : _draftPath(std::move(draftPath)), _descriptor(descriptor) {}
    friend class DictationDraftStore;
    static std::unique_ptr<DictationDraftClaim> takePath(const std::string& draftPath);

    std::string _draftPath;
    int _descriptor;
};

}  // namespace orvix
