/*
 * Keeps the login item as an XDG autostart desktop entry. isEnabled() parses the file and counts
 * it as on only when it is neither hidden nor switched off and the first word of its Exec line
 * names the same program. renewOutdated() builds on isEnabled() and rewrites only the Exec line of
 * an entry that is on but runs the program with no further argument. setEnabled() and
 * renewOutdated() both go through write(), which creates missing folders and replaces the file,
 * turning every failure into LoginItemError; execLine() checks the path before it enters an Exec
 * line.
 */
#include "Corvanelle/linux/XdgAutostartEntry.h"

#include "Corvanelle/linux/DesktopEntry.h"
#include "Corvanelle/linux/DesktopExec.h"
#include "Corvanelle/linux/StartHandOver.h"
#include "Corvanelle/platform/LaunchEntry.h"
#include "CorvanelleCore/files/AppDataFolder.h"
#include "CorvanelleCore/files/FileOps.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>

namespace corvanelle {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view group = DesktopEntry::mainGroup;

// Creates the missing folders above `file`, each private to the user as the XDG folders are.
void createParents(const fs::path& file) {
    // The folder is built up one level per step. For /home/u/.config/autostart/corvanelle.desktop,
    // mkdir is called on "/", "/home", "/home/u", "/home/u/.config" and
    // "/home/u/.config/autostart". EEXIST is passed over, so folders that already exist keep their
    // mode.
    fs::path folder;
    for (const fs::path& part : file.parent_path()) {
        folder /= part;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw LoginItemError("cannot create the folder " + folder.string() + ": " +
                                 std::generic_category().message(errno));
    }
}

// Equal paths answer at once. Otherwise fs::equivalent compares the files themselves. Its
// error_code overload answers false, rather than throwing, when a path cannot be checked.
bool sameProgram(const fs::path& a, const fs::path& b) {
    if (a == b)
        return true;
    std::error_code error;
    return fs::equivalent(a, b, error);
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(fs::path entryFile, fs::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

bool XdgAutostartEntry::isEnabled() const {
    try {
        const DesktopEntry entry = DesktopEntry::parse(FileOps::readFile(entryFile_));
        // Hidden counts only when it is true, and X-GNOME-Autostart-enabled only when it is false.
        if (entry.boolean(group, "Hidden") == true ||
            entry.boolean(group, "X-GNOME-Autostart-enabled") == false)
            return false;
        const auto exec = entry.value(group, "Exec");
        // An entry with no Exec line, or with one that does not split, gives no arguments and so
        // counts as off. Only the first word is compared, so extra arguments such as
        // autostartOption do not matter here.
        const auto arguments = exec ? DesktopExec::split(*exec) : std::nullopt;
        return arguments && sameProgram(arguments->front(), executable_);
    } catch (...) {
        return false; // missing, unreadable or malformed: the system starts nothing of ours
    }
}

void XdgAutostartEntry::setEnabled(bool on) {
    write(entryText(executable_, on));
}

void XdgAutostartEntry::renewOutdated() {
    // An entry that is hidden, switched off, missing or runs another program is never rewritten.
    if (!isEnabled())
        return;
    DesktopEntry entry;
    try {
        entry = DesktopEntry::parse(FileOps::readFile(entryFile_));
    } catch (...) {
        return; // changed since isEnabled() read it: not ours to mend
    }
    // A single argument means the program runs without autostartOption. "Exec=/opt/c/corvanelle"
    // splits to one argument and is renewed. "Exec=/opt/c/corvanelle --autostart" splits to two
    // and is left as it is.
    const auto arguments = DesktopExec::split(entry.value(group, "Exec").value_or(""));
    if (!arguments || arguments->size() != 1)
        return;
    entry.set(group, "Exec", execLine(executable_));
    write(entry.text());
}

void XdgAutostartEntry::write(const std::string& text) const {
    try {
        // createParents() throws LoginItemError with its own message, which is passed on
        // unchanged. Any other std::exception, such as one from the file write, is wrapped with
        // the entry's path.
        createParents(entryFile_);
        FileOps::atomicWriteUncoordinated(text, entryFile_, 0644);
    } catch (const LoginItemError&) {
        throw;
    } catch (const std::exception& error) {
        throw LoginItemError("cannot write the autostart entry " + entryFile_.string() + ": " + error.what());
    }
}

std::string XdgAutostartEntry::execLine(const fs::path& executable) {
    if (!executable.is_absolute())
        throw LoginItemError("the program to start at login needs an absolute path, not \"" +
                             executable.string() + "\"");
    // GLib-based launchers look the program up before they undo "%%", so they never find it.
    if (executable.string().find('%') != std::string::npos)
        throw LoginItemError("the program's path \"" + executable.string() +
                             "\" holds a percent sign, which desktop launchers cannot start at login");
    // DesktopExec::commandLine quotes both words into one Exec line. When it refuses the path,
    // that refusal becomes LoginItemError.
    try {
        return DesktopExec::commandLine({executable.string(), std::string(autostartOption)});
    } catch (const DesktopExec::DesktopExecError& error) {
        throw LoginItemError(std::string("the program's path cannot be started at login: ") + error.what());
    }
}

// The entry is built from scratch, so setEnabled() replaces every key of an existing file. Turning
// the item off still writes Exec, so execLine()'s checks can make setEnabled(false) throw too.
std::string XdgAutostartEntry::entryText(const fs::path& executable, bool on) {
    DesktopEntry entry;
    entry.set(group, "Type", "Application");
    entry.set(group, "Name", "Corvanelle");
    entry.set(group, "Exec", execLine(executable));
    entry.set(group, "Terminal", "false");
    entry.set(group, "Hidden", on ? "false" : "true");
    return entry.text();
}

fs::path XdgAutostartEntry::defaultEntryFile() {
    fs::path config;
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && fs::path(value).is_absolute())
        config = value;
    else
        config = homeDirectory() / ".config";
    return config / "autostart" / "corvanelle.desktop";
}

fs::path XdgAutostartEntry::runningExecutable() {
    std::error_code error;
    // is_regular_file reports an unreadable path as false, so the lookup moves on to the next
    // source. The shared error code is reset by each successful call, so the check after
    // read_symlink sees only that call's result.
    if (const char* image = std::getenv("APPIMAGE");
        image && fs::path(image).is_absolute() && fs::is_regular_file(image, error))
        return image;
    // The application program was started by `corvanelle`, which is what the login starts again.
    if (const char* program = std::getenv(StartHandOver::programVariable);
        program && fs::path(program).is_absolute() && fs::is_regular_file(program, error))
        return program;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

} // namespace corvanelle
