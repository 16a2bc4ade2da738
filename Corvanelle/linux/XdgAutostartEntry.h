#pragma once

#include "Corvanelle/platform/LoginItem.h"

#include <filesystem>
#include <string>

namespace corvanelle {

// The login item as an XDG autostart entry: a desktop entry whose Exec runs the application with
// autostartOption, so that its start stays in the background (a person's start shows the
// window). Off keeps the file with Hidden=true, which also masks an entry of the same name that
// the system may provide.
class XdgAutostartEntry final : public LoginItem {
public:
    // `entryFile`: where the entry lives; `executable`: the absolute path of the program it runs.
    XdgAutostartEntry(std::filesystem::path entryFile, std::filesystem::path executable);

    // On when the file exists and parses, is neither Hidden nor switched off by
    // X-GNOME-Autostart-enabled=false, and its Exec runs `executable` (the same path, or a path
    // to the same file).
    bool isEnabled() const override;
    // Writes the entry atomically (creating missing folders with mode 0700). Throws
    // LoginItemError when the executable path cannot be written into an Exec line that every
    // launcher reads back (a newline, another control character, a percent sign, not UTF-8, not
    // absolute) or the file cannot be written; the entry on disk is then unchanged.
    void setEnabled(bool on) override;

    // An entry that is on but starts the program without autostartOption (as earlier versions
    // wrote it, so that its start would show the window at every login) gets its Exec line
    // renewed; the rest of the file stays. Anything else is left alone. Throws LoginItemError as
    // setEnabled does.
    void renewOutdated();

    // The entry's text for `executable`; throws LoginItemError as setEnabled does.
    static std::string entryText(const std::filesystem::path& executable, bool on);

    // $XDG_CONFIG_HOME/autostart/corvanelle.desktop (~/.config when the variable is unset or
    // not an absolute path).
    static std::filesystem::path defaultEntryFile();
    // The program this process runs: $APPIMAGE for an AppImage (its mount vanishes when the
    // process ends), else `corvanelle` that started this application program, else
    // /proc/self/exe. The empty path when none can be read.
    static std::filesystem::path runningExecutable();

    const std::filesystem::path& entryFile() const { return entryFile_; }

private:
    // The Exec line that starts `executable` at login; throws LoginItemError.
    static std::string execLine(const std::filesystem::path& executable);
    // Writes `text` atomically as the entry; throws LoginItemError.
    void write(const std::string& text) const;

    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

} // namespace corvanelle
