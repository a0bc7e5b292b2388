#pragma once
// The user's modality options in display order, at most five of them selected, kept in the file
// "saved_modality_options.bin" of the application's data directory (a keyed archive of the array).
//
// Loading reads the file; a damaged file is logged and replaced by the default options (the file stays as it is
// until the next save); without a file the list stays absent and the server is asked for its modalities
// (the modality list operation), which become the list when they arrive. An answer that brings no list (a failed
// request, or a document that names no modalities) gives the default options; an empty list from the server stays
// empty. The server's list is not saved until the user saves or moves an option.
//
// "modalities" is observable: observers hear of every replacement of the list (not of edits inside it). Main
// thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/Models/ModalityOption.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"

namespace orvix {

inline constexpr const char* SavedModalityOptionsFileName = "saved_modality_options.bin";
inline constexpr const char* SupportedModalitiesResultKey = "SupportedModalities";

class ModalityList : public base::Object, public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<ModalityList>;
    using Options = std::vector<ModalityOption::Ref>;

    // init: no list yet.
    static Ref create();

    const std::optional<Options>& modalities() const { return _modalities; }
    void setModalities(std::optional<Options> modalities);

    // modalities = loadModalityListFromFile.
    void loadModalityList();
    // The saved list, the default options for a damaged file, or none (after asking the server) without a file.
    std::optional<Options> loadModalityListFromFile();
    void loadModalityListFromServer();
    void processOperationResult(const base::Dictionary& result) override;
    // Writes the list (nothing while there is none); false (logged) when it could not be written.
    bool saveModalityList() const;
    static std::string modalityOptionsPath();
    // The server's list replaces the user's when it arrives.
    void reset() { loadModalityListFromServer(); }

    std::size_t count() const { return _modalities ? _modalities->size() : 0; }
    std::size_t countEnabled() const;
    // With both indexes inside the list: takes the option out and puts it at the target index of the shortened
    // list, then saves. Otherwise nothing happens.
    void moveModalityOptionWithIndex(std::size_t from, std::size_t to);
    // Enabling while five are selected turns the option off and answers false; otherwise sets the flag and answers
    // true. An index outside the list answers false. Nothing is saved.
    bool setModalityAtIndex(std::size_t index, bool enabled);

private:
    ModalityList() = default;

    std::optional<Options> _modalities;
};

}  // namespace orvix
