#pragma once

#include "tests/support/common/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvanelle::testing {

// Another program editing a signatures folder's "AllSignatures.plist" and "AccountsMap.plist"
// the way Mail does, from its own process: it reads a file, re-serialises it with its change
// and replaces the file in one step with a new one. Edits take turns: add a signature (an
// index entry "Foreign <n>"), rename one of its signatures, add an account "FOREIGN-<n>".
//
// It never overwrites a change it did not read itself (it swaps its file in and swaps back
// when the file it displaced is not the one it read), so whatever of ours goes missing was
// lost by us, and whatever of ours it sees stays.
class ForeignWriter {
public:
    struct Options {
        std::filesystem::path dir;             // the signatures folder
        std::chrono::milliseconds maxPause{3}; // longest pause between its own edits
        unsigned seed = 1;                     // for the random pauses and choices
        // The edits it takes turns with: 0 add a signature, 1 rename one, 2 add an account.
        std::vector<int> turns{0, 1, 2};
        // Signatures already in the index that it may rename: unique id -> name.
        std::map<std::string, std::string> ownSignatures;
    };

    // What it changed: its signatures (unique id -> latest name) and accounts, which must all
    // be found in the files at the end; and how many edits it made.
    struct Changes {
        std::map<std::string, std::string> signatures;
        std::set<std::string> accounts;
        int edits = 0;
    };

    // Starts the process; it edits at random moments from then on.
    explicit ForeignWriter(Options options);

    // One edit now, returning once it is in place: an edit at an exact moment of ours.
    void editNow();
    // Holds it between two edits until resume(), so the files can be looked at.
    void pause();
    void resume();
    // Stops it and tells what it changed.
    Changes stop();

private:
    std::unique_ptr<ChildProcess> process_;
};

} // namespace corvanelle::testing
