#include "checks.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <memory>

std::string Visible(const std::string &bytes)
{
    std::string shown = "\"";
    for (const unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7f && b != '\\' && b != '"') {
            shown += static_cast<char>(b);
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 0xf];
        }
    }
    return shown + "\"";
}

std::string Screen(const std::string &bytes)
{
    const std::unique_ptr<VTerm, decltype(&vterm_free)> vt(
        vterm_new(terminal_rows, terminal_columns), vterm_free);
    if (!vt) {
        ADD_FAILURE() << "vterm_new failed";
        return "(no terminal emulator)";
    }
    vterm_set_utf8(vt.get(), 1);
    VTermScreen *screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    if (vterm_input_write(vt.get(), bytes.data(), bytes.size()) != bytes.size()) {
        ADD_FAILURE() << "the terminal emulator did not take all the bytes";
        return "(the terminal emulator did not take all the bytes)";
    }

    std::string shown;
    for (int row = 0; row < terminal_rows; ++row) {
        std::string text;
        for (int column = 0; column < terminal_columns; ++column) {
            VTermScreenCell cell{};
            if (vterm_screen_get_cell(screen, VTermPos{row, column}, &cell) == 0) {
                ADD_FAILURE() << "the terminal emulator has no cell at row " << row << ", column "
                              << column;
                return "(the terminal emulator has no cell at row " + std::to_string(row) +
                       ", column " + std::to_string(column) + ")";
            }
            const std::uint32_t c = cell.chars[0];
            if (c == 0 || c == ' ') {
                text += ' ';
            } else if (c < 0x80) {
                text += static_cast<char>(c);
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "\\u{%x}", static_cast<unsigned>(c));
                text += code;
            }
        }
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) {
            shown += "row " + std::to_string(row) + ": \"" + text + "\"\n";
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &cursor);
    return shown + "cursor: row " + std::to_string(cursor.row) + ", column " +
           std::to_string(cursor.col);
}

bool IsWriteErrorLine(const std::string &err, const std::string &line_end)
{
    return err.size() > write_error_prefix.size() + line_end.size() &&
           err.rfind(write_error_prefix, 0) == 0 &&
           err.find_first_of("\r\n") == err.size() - line_end.size() &&
           err.compare(err.size() - line_end.size(), line_end.size(), line_end) == 0;
}
