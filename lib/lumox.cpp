// The exported entry `compile`, the option parser and the one-compilation runner.
#include "lumox2.h"

#include "asm.h"
#include "asmfile.h"
#include "errorsbuf.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string opt1("-1");
const std::string opt8("-8");
const std::string optd("-d");
const std::string optv("-v");
const std::string optB("-B");
const std::string optE("-E");
const std::string optI("-I");
const std::string opt86("--86");
const std::string optalocal("--alocal");
const std::string optamsdos("--amsdos");
const std::string optbin("--bin");
const std::string optbracket("--bracket");
const std::string optcdt("--cdt");
const std::string optcdtbas("--cdtbas");
const std::string optcmd("--cmd");
const std::string optequ("--equ");
const std::string opterr("--err");
const std::string opthex("--hex");
const std::string optmsx("--msx");
const std::string optname("--name");
const std::string optnocase("--nocase");
const std::string optplus3dos("--plus3dos");
const std::string optprl("--prl");
const std::string optpublic("--public");
const std::string opttap("--tap");
const std::string opttapbas("--tapbas");
const std::string opttzx("--tzx");
const std::string opttzxbas("--tzxbas");
const std::string optw8080("--w8080");

const std::runtime_error PublicFileError("Error creating public symbols file");

class NeedArgument : public std::runtime_error {
public:
    explicit NeedArgument(std::string const& option)
        : std::runtime_error("Option " + option + " requires argument") {}
};

class InvalidOption : public std::runtime_error {
public:
    explicit InvalidOption(std::string const& argument)
        : std::runtime_error("Invalid option: " + argument) {}
};

// The writers share one signature, so an output format is just a value that doit calls once the
// output file is open.
typedef void (Asm::*EmitFunc)(std::ostream&);

class Options {
public:
    Options(int argc, char const* const* argv, std::ostream& err);

    EmitFunc getemit() const { return emit; }
    std::string getfilein() const { return filein; }
    std::string getfileout() const { return fileout; }
    // With --public the third name is the public file; without it, the fourth.
    std::string getfilepublic() const { return publiconly ? filesymbol : filepublic; }
    void setFileIn(std::string const& name) { filein = name; }
    void apply(Asm& assembler) const;

private:
    EmitFunc emit = &Asm::emitobject;
    bool verbosemode = false;
    bool publiconly = false;
    // -d and -1 write the same field, so the later one wins.
    int debugtype = Asm::ListNone;
    bool redirerrmode = false;
    bool nocase = false;
    bool autolocalmode = false;
    bool bracketonlymode = false;
    bool warn8080mode = false;
    bool mode86 = false;
    std::vector<std::string> includedir;
    std::vector<std::string> labelpredef;
    std::string filein;
    std::string fileout;
    std::string filesymbol;
    std::string filepublic;
    std::string headername;
};

Options::Options(int argc, char const* const* argv, std::ostream& err) {
    struct Writer {
        std::string const& option;
        EmitFunc func;
    };
    static const Writer writers[] = {
        {optbin, &Asm::emitobject},        {opthex, &Asm::emithex},
        {optprl, &Asm::emitprl},           {optcmd, &Asm::emitcmd},
        {optplus3dos, &Asm::emitplus3dos}, {opttap, &Asm::emittap},
        {opttzx, &Asm::emittzx},           {optcdt, &Asm::emitcdt},
        {opttapbas, &Asm::emittapbas},     {opttzxbas, &Asm::emittzxbas},
        {optcdtbas, &Asm::emitcdtbas},     {optamsdos, &Asm::emitamsdos},
        {optmsx, &Asm::emitmsx},
    };

    int argpos = 0;
    // Takes the element after an option that needs one.
    auto argument = [&](std::string const& option) -> std::string {
        if (argpos + 1 >= argc) throw NeedArgument(option);
        return argv[++argpos];
    };
    for (; argpos < argc; ++argpos) {
        std::string const arg = argv[argpos];
        bool matched = false;
        if (arg == "--binfile") {
            emit = &Asm::emitobject;
            matched = true;
        }
        for (Writer const& w : writers) {
            if (!matched && arg == w.option) {
                emit = w.func;
                matched = true;
            }
        }
        if (matched) continue;
        if (arg == optpublic)
            publiconly = true;
        else if (arg == optname)
            headername = argument(arg);
        else if (arg == optv)
            verbosemode = true;
        else if (arg == optd)
            debugtype = Asm::ListPass2;
        else if (arg == opt1)
            debugtype = Asm::ListBothPasses;
        else if (arg == opterr)
            redirerrmode = true;
        else if (arg == optnocase)
            nocase = true;
        else if (arg == optalocal)
            autolocalmode = true;
        else if (arg == optB || arg == optbracket)
            bracketonlymode = true;
        else if (arg == opt8 || arg == optw8080)
            warn8080mode = true;
        else if (arg == opt86)
            mode86 = true;
        else if (arg == optI)
            includedir.push_back(argument(arg));
        else if (arg == optE || arg == optequ)
            labelpredef.push_back(argument(arg));
        else if (arg == "--") {
            ++argpos;
            break;
        } else if (!arg.empty() && arg[0] == '-')
            throw InvalidOption(arg);
        else
            break;
    }

    std::string* const positional[] = {&filein, &fileout, &filesymbol, &filepublic};
    int const maxpositional = publiconly ? 3 : 4;
    int count = 0;
    for (; argpos < argc && count < maxpositional; ++argpos, ++count)
        *positional[count] = argv[argpos];
    if (argpos < argc) err << "WARNING: Extra arguments ignored" << std::endl;
    if (count >= 2 && headername.empty()) headername = fileout;
}

// Must run before loadfile: case folding and the include directories already matter while the
// source is read. The switches are passed on only when set, so the assembler's defaults stand
// otherwise.
void Options::apply(Asm& assembler) const {
    assembler.setdebugtype(static_cast<Asm::DebugType>(debugtype));
    if (verbosemode) assembler.verbose();
    if (redirerrmode) assembler.errtostdout();
    if (nocase) assembler.caseinsensitive();
    if (autolocalmode) assembler.autolocal();
    if (bracketonlymode) assembler.bracketonly();
    if (warn8080mode) assembler.warn8080();
    if (mode86) assembler.set86();
    for (std::string const& dir : includedir)
        assembler.addincludedir(dir);
    for (std::string const& def : labelpredef)
        assembler.addpredef(def);
    assembler.setheadername(headername);
}

// Calls share the error list, the working directory and the standard streams.
std::mutex compilelock;

// The host's std::cout and std::cerr are the library's too (one shared C++ runtime), and a host
// thread may use them during a call: the library writes through stream objects of its own, in the
// default format, onto their buffers as the call finds them. They flush as the host's do: after
// every write where unitbuf is set, and a stream tied to another flushes that one first, along
// the host's whole chain of ties. A host stream object changes in one case only: when its buffer
// refused one of the library's writes or flushes, it is left bad at the end of the call, as the
// host's own write would have left it.
class HostStreams {
public:
    HostStreams() {
        follow(std::cout);
        follow(std::cerr);
        // Each stream's tie is followed in turn, the third streams it reaches included.
        for (std::size_t i = 0; i < used; ++i)
            tie(followers[i]);
    }
    ~HostStreams() {
        for (std::size_t i = 0; i < used; ++i)
            followers[i].report();
    }
    HostStreams(HostStreams const&) = delete;
    HostStreams& operator=(HostStreams const&) = delete;

    std::ostream& out() { return followers[0].own; }
    std::ostream& err() { return followers[1].own; }

private:
    // Where the host stream is unit-buffered, the library's stream writes through this instead of
    // carrying unitbuf, and so flushes inside each write: a failed flush fails the write, where
    // the stream's exceptions mask may throw, never in a sentry's destructor, where a throw would
    // end the process.
    class UnitFlush : public std::streambuf {
    public:
        void relay(std::streambuf* target, std::ostream const* stream) {
            host = target;
            owner = stream;
        }

    protected:
        int overflow(int c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            bool const put = !traits_type::eq_int_type(host->sputc(traits_type::to_char_type(c)),
                                                       traits_type::eof());
            return flushed(put) ? c : traits_type::eof();
        }
        // An empty write leaves nothing to flush: every earlier one was flushed already.
        std::streamsize xsputn(char const* s, std::streamsize n) override {
            if (n <= 0) return 0;
            std::streamsize const put = host->sputn(s, n);
            return flushed(put == n) ? put : 0;
        }
        int sync() override { return host->pubsync(); }

    private:
        // The host's stream flushes after a refused write too, unless that write is about to
        // throw.
        bool flushed(bool put) {
            if (!put && (owner->exceptions() & std::ios::badbit)) return false;
            return host->pubsync() != -1 && put;
        }
        std::streambuf* host = nullptr;
        std::ostream const* owner = nullptr;
    };

    // A stream of the library's over the buffer of one host stream.
    struct Follower {
        std::ostream own{nullptr};
        UnitFlush unitflush;
        std::ostream* host = nullptr;
        bool badatstart = false;

        // Takes the host stream's buffer, its unitbuf, its failed state (a failed stream writes
        // nothing; a null buffer leaves it bad too) and its exceptions mask. A new stream takes
        // the global locale, which the host may have set: the texts use the classic one.
        void follow(std::ostream& stream) {
            host = &stream;
            if (own.getloc() != std::locale::classic()) own.imbue(std::locale::classic());
            std::streambuf* const buffer = stream.rdbuf();
            if (buffer && (stream.flags() & std::ios::unitbuf)) {
                unitflush.relay(buffer, &own);
                own.rdbuf(&unitflush);
            } else {
                own.rdbuf(buffer);
            }
            own.setstate(stream.rdstate());
            badatstart = own.bad();
            // Where the host stream's state is in its mask, its next write throws (a bad stream's
            // does). Setting that mask throws at once, the mask set: ours then writes as the
            // host's would.
            try {
                own.exceptions(stream.exceptions());
            } catch (std::ios_base::failure const&) {
            }
        }
        // Once, at the end of the call; a host's exception for it stays here, the failed write
        // having failed the call already where the host's mask asked for that. The Windows DLL's
        // own streams, which no host can clear, are left as they are: bad, they would drop every
        // later call's texts.
        void report() noexcept {
            if (!platform::hoststreams || host == nullptr || badatstart || !own.bad()) return;
            try {
                host->setstate(std::ios::badbit);
            } catch (...) {
            }
        }
    };

    // std::cout, std::cerr and the third streams their ties reach, up to this many in all: a
    // longer chain is followed that far.
    static constexpr std::size_t MaxStreams = 6;

    Follower* follow(std::ostream& stream) {
        for (std::size_t i = 0; i < used; ++i)
            if (followers[i].host == &stream) return &followers[i];
        if (used == MaxStreams) return nullptr;
        followers[used].follow(stream);
        return &followers[used++];
    }

    // A tie that would close a circle is left out: flushing around it would never end.
    void tie(Follower& from) {
        std::ostream* const hosttie = from.host->tie();
        Follower* const to = hosttie ? follow(*hosttie) : nullptr;
        if (to == nullptr) return;
        for (std::ostream const* s = &to->own; s != nullptr; s = s->tie())
            if (s == &from.own) return;
        from.own.tie(&to->own);
    }

    Follower followers[MaxStreams];
    std::size_t used = 0;
};

char* newcopy(char const* text) {
    std::size_t const size = std::strlen(text) + 1;
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer) std::memcpy(buffer, text, size);
    return buffer;
}

// The host's record for one call. The message's buffer is taken before any work, so that once a
// call has begun its failure can always be told; a call that needs no message frees it.
class Record {
public:
    explicit Record(COMPILED_INFO* record)
        : result(record), message(static_cast<char*>(std::malloc(1024))) {}
    ~Record() { std::free(message); }
    Record(Record const&) = delete;
    Record& operator=(Record const&) = delete;

    bool ready() const { return message != nullptr; }
    COMPILED_INFO* operator->() const { return result; }
    COMPILED_INFO* get() const { return result; }

    // Hands the message, cut to 1023 characters, to the record.
    void fail(char const* text, std::size_t size) {
        if (!message) return;
        std::size_t const n = size < 1023 ? size : 1023;
        std::memcpy(message, text, n);
        message[n] = '\0';
        result->czErrMessage = std::exchange(message, nullptr);
    }
    void fail(std::string const& text) { fail(text.data(), text.size()); }
    void fail(char const* text) { fail(text, std::strlen(text)); }
    // Fails through `build`, which makes every text before it writes a field: memory exhausted
    // while making them leaves the record to say that.
    template <typename Build>
    void failwith(Build const& build) {
        try {
            build();
        } catch (std::bad_alloc const&) {
            fail("std::bad_alloc\n");
        }
    }

private:
    COMPILED_INFO* result;
    char* message;
};

// The answer to a query; a failure when not even it can be had.
int answer(COMPILED_INFO* result, char const* text) {
    Record record(result);
    if (!record.ready()) return 1;
    record->czCompiled = newcopy(text);
    if (record->czCompiled) return 0;
    record.fail("std::bad_alloc\n");
    return 1;
}

int doit(int argc, char const* const* argv, char const* text, Record& record,
         HostStreams& streams) {
    CompilationErrors::Clear();
    Options options(argc, argv, streams.err());
    Asm assembler(streams.out(), streams.err());
    options.apply(assembler);

    platform::ScratchFile scratch;
    if (options.getfilein().empty()) {
        std::string error;
        if (!scratch.create("dummy.asm", text ? text : "", error)) {
            record.fail("Cannot write the temporary source file: " + error + "\n");
            return 1;
        }
        options.setFileIn(scratch.path());
    }

    assembler.loadfile(options.getfilein());
    assembler.processfile();

    std::string const fileout = options.getfileout();
    std::ofstream out;
    if (!fileout.empty()) out.open(fileout.c_str(), std::ios::out | std::ios::binary);
    if (!out.is_open()) {
        assembler.emitbytes(record.get(), const_cast<char*>(argv[0]));
    } else {
        (assembler.*options.getemit())(out);
        out.close();
    }
    assembler.dumpsymbol(record.get());

    std::string const filepublic = options.getfilepublic();
    if (filepublic == "-") {
        assembler.dumppublic(streams.out());
    } else if (!filepublic.empty()) {
        std::ofstream pub(filepublic.c_str(), std::ios::out | std::ios::trunc);
        if (!pub.is_open()) throw PublicFileError;
        assembler.dumppublic(pub);
    }
    return 0;
}

// Moves to the folder of a source path and returns the name by which the file is found from there.
std::string SetCurrentDir(std::string const& path) {
    // src/main.asm moves to src/ and returns main.asm. Relative INCLUDE names then open from the
    // source's own folder.
    std::string::size_type cut = path.find_last_of(platform::pathseparators());
    // No folder part: the file is where we are.
    if (cut == std::string::npos) return path;
    // Keeping the separator makes /main.asm give the folder / and not an empty name.
    std::string folder = path.substr(0, cut + 1);
    if (!platform::changedir(folder)) return path;
    return platform::isabsolute(path) ? path : path.substr(cut + 1);
}

// The path goes into the option vector: a name beginning with '-' must not be read as an option.
std::string asfilename(std::string const& path) {
    // -x.asm becomes ./-x.asm, which names the same file.
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The source path of a file compilation, checked before the working directory moves: an empty name
// would compile the empty scratch source, and a folder would be entered and name no file.
std::string binfilesource(char const* text) {
    // Reported before doit clears the error list, which may hold an earlier call's locations.
    CompilationErrors::Clear();
    // The list was just cleared, so this failure is reported with line -1 and the placeholder file
    // name.
    if (!text || !*text) throw NeedArgument("--binfile");
    if (!platform::isregularfile(text)) throw FileNotFound(text);
    return asfilename(SetCurrentDir(text));
}

int compileguarded(char const* mode, char const* text, COMPILED_INFO* result) {
    if (std::strcmp(mode, "--version") == 0) return answer(result, "v" LUMOX2_VERSION);
    if (std::strcmp(mode, "--machine") == 0)
        return answer(result, sizeof(void*) == 4 ? "x86" : "x64");

    Record record(result);
    if (!record.ready()) return 1;
    std::lock_guard<std::mutex> guard(compilelock);
    // The locations are read into the record; the host keeps nothing of them after the call.
    struct ErrorsCleared {
        ~ErrorsCleared() { CompilationErrors::Clear(); }
    } const errorscleared;
    try {
        HostStreams streams;
        if (std::strcmp(mode, "--binfile") == 0) {
            std::string const path = binfilesource(text);
            char const* argv[] = {mode, path.c_str()};
            return doit(2, argv, "", record, streams);
        }
        char const* argv[] = {mode};
        return doit(1, argv, text, record, streams);
    } catch (std::logic_error const& e) {
        record.failwith([&] { record.fail(std::string("Unexpected error: ") + e.what() + "\n"); });
    } catch (std::exception const& e) {
        record.failwith([&] {
            std::string const desc = CompilationErrors::GetErrorFullDesc();
            std::string const message =
                std::string(e.what()) + (desc.empty() ? "" : " in \"" + desc + "\"") + "\n";
            std::string const file = CompilationErrors::GetErrorFileName();
            record->iErrFileLine = CompilationErrors::GetErrorFileLine();
            record->czErrFileName = newcopy(file.c_str());
            record.fail(message);
        });
    } catch (...) {
        record.fail("ERROR: Unexpected exception. Please contact us.\n");
    }
    return 1;
}

} // namespace

extern "C" LUMOX2_API int compile(char const* mode, char const* text, COMPILED_INFO* result) {
    // text may be null: --binfile then reports a missing argument, and a source given in memory
    // counts as empty.
    if (!mode || !result) return 1;
    // No exception may cross into the host: one that escapes even the reporting (memory
    // exhausted while building the message, a failing lock) still ends as a failure.
    try {
        return compileguarded(mode, text, result);
    } catch (...) {
        return 1;
    }
}
