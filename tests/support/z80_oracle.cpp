/*
 * Runs command-line tools through the shell and turns what they leave in files into an Output
 * record. Each call makes its own temporary folder, writes or names an input there, runs the tool
 * with its messages sent to a file, and reads the results back before the folder is removed. The
 * public functions first ask a probe whose answer is kept for the life of the process, so a
 * missing tool yields a failed record with a diagnostic and no command is run.
 */
#include "z80_oracle.h"

#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace oracle {

namespace {

using lumox_test::TempDir;

std::string readfile(fs::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Success means a zero status from the shell, so a command that cannot be found counts as a
// failure just like one that reports an error.
bool run(std::string const& command) {
    return std::system(command.c_str()) == 0;
}

bool probe(char const* command) {
#ifdef _WIN32
    (void)command;
    return false;
#else
    return run(std::string(command) + " >/dev/null 2>&1");
#endif
}

} // namespace

bool z80available() {
    static bool const found =
        probe("z80-unknown-coff-as --version") && probe("z80-unknown-coff-objcopy --version");
    return found;
}

namespace {

// Assembles the quoted source path, with the object and its messages in the folder.
Output assemble(TempDir const& dir, std::string const& source) {
    Output out;
    // The `||` stops at the first failing tool, so objcopy never runs without an object. It
    // appends to err.txt where the assembler started it, which keeps any assembler warnings in the
    // diagnostics.
    if (!run("z80-unknown-coff-as -march=z80+xyhl+sli -o " + dir.file("in.o") + " " + source +
             " 2>" + dir.file("err.txt")) ||
        !run("z80-unknown-coff-objcopy -O binary " + dir.file("in.o") + " " + dir.file("in.bin") +
             " 2>>" + dir.file("err.txt"))) {
        out.diagnostics = readfile(dir.path / "err.txt");
        return out;
    }
    std::string const bin = readfile(dir.path / "in.bin");
    out.bytes.assign(bin.begin(), bin.end());
    out.ok = true;
    return out;
}

Output missing() {
    Output out;
    out.diagnostics = "tool missing";
    return out;
}

} // namespace

Output z80as(std::string const& source) {
    if (!z80available()) return missing();
    TempDir dir;
    {
        // The inner scope closes and so flushes the stream; without it the assembler could read an
        // incomplete file.
        std::ofstream src(dir.path / "in.s");
        src << source << '\n';
    }
    return assemble(dir, dir.file("in.s"));
}

Output z80asfile(fs::path const& source) {
    if (!z80available()) return missing();
    TempDir dir;
    return assemble(dir, "\"" + source.string() + "\"");
}

bool objdump86available() {
    static bool const found = probe("objdump --version");
    return found;
}

Output objdump86(std::vector<unsigned char> const& bytes) {
    if (!objdump86available()) return missing();
    Output out;
    TempDir dir;
    {
        std::ofstream bin(dir.path / "code.bin", std::ios::binary);
        bin.write(reinterpret_cast<char const*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    if (!run("objdump -D -b binary -m i8086 -M intel " + dir.file("code.bin") + " >" +
             dir.file("dis.txt") + " 2>&1")) {
        out.diagnostics = readfile(dir.path / "dis.txt");
        return out;
    }
    // Instruction lines read "   0:\tf6 d0                \tnot    al";
    // keep the text after the second tab with blanks collapsed.
    std::istringstream dis(readfile(dir.path / "dis.txt"));
    std::string line;
    while (std::getline(dis, line)) {
        std::string::size_type const t1 = line.find('\t');
        // An instruction line has its address colon before the first tab. With no colon, find
        // gives npos, which is greater than t1, so headings are skipped too.
        if (t1 == std::string::npos || line.find(':') > t1) continue;
        std::string::size_type const t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos) continue;
        std::string text;
        bool blank = false;
        for (char c : line.substr(t2 + 1)) {
            if (c == ' ' || c == '\t') {
                // A blank is only noted here and written before the next visible character, so
                // leading and trailing blanks vanish and "not    al" becomes "not al".
                blank = !text.empty();
                continue;
            }
            if (blank) text += ' ';
            blank = false;
            text += c;
        }
        out.lines.push_back(text);
    }
    out.ok = true;
    return out;
}

} // namespace oracle
