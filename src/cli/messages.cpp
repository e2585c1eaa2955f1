/*
 * Builds the fixed and per-failure texts of the command line and writes single lines to standard
 * error. The text functions return strings and leave the printing to their caller; only tell
 * writes by itself. A failure goes through failure_message, which escapes the file name with
 * shown_name before failure_line puts the whole line together. No state is kept between calls.
 */
#include "cli/messages.h"

#include <cstdio>

#include "foundation/failure_report.h"

#ifndef VORN_VERSION
// Stands in when the build defines no version. A definition from the build has to be a string,
// since version_text joins it to other text.
#define VORN_VERSION "unknown"
#endif

namespace vorn::cli {

std::string help_text() {
    // A raw string, so line breaks and column spacing reach the terminal exactly as typed here. A
    // closing parenthesis directly followed by a double quote would end it early.
    return R"(Usage: vornsdf                       the editor (a terminal of 80x25 or more)
       vornsdf FILE /T              size test: the records, longest, shortest
       vornsdf FILE /F SIZE [/P N]  every record cut or padded into SIZEn.SDF
       vornsdf FILE /H COLUMN       split into prefix.LEF and prefix.RIG
       vornsdf FILE FILE2 /G        glue line by line into prefix.BOT
       vornsdf OPTION... FILE       the editor's operations from a script

The DOS-style command line: switches in any case, each number right after
its switch; file names are taken in capitals, and a slash in a path can
start a switch (give paths to the options below instead).
  /S N       pause of the editor's notices, 0 to 10 seconds (default 2)
  /W N, /B N text and background colour (15 on 1; 7 on 0 when monochrome)
  /T         the size test
  /F SIZE    the size fix, SIZE 1 to 9999; /P N its pad byte, 0 to 255 (32)
  /H COLUMN  the split, COLUMN 1 to 512 (more gives 512, less gives 1)
  /G         the glue of FILE and FILE2
  /DIM N     pairs of the LOOKUP table, 0 to 1000 (default 25)

The interface for scripts starts when the first word begins with --. The
operations run on each record in the order given, in one pass, as the
editor's passes would one after another; each takes exactly the answers of
its questions, and a Filter can only come last:
  --delete START COUNT            cut COUNT bytes from byte START on
  --insert AFTER COUNT            COUNT spaces after byte AFTER
  --insert-text AFTER TEXT        TEXT after byte AFTER
  --move START COUNT TARGET left|right
                                  COUNT bytes from START beside byte TARGET
  --pad-left COUNT, --pad-left-text TEXT     spaces or TEXT in front
  --pad-right COUNT, --pad-right-text TEXT   spaces or TEXT at the end
  --change POSITION DATA NEW      the first DATA becomes NEW (as long)
  --lookup POSITION FILE          the field at POSITION by a LOOKUP file
  --dim N                         pairs it holds, 0 to 1000000 (1000)
  --filter DATA POSITION          records with DATA at POSITION, or within
  --filter DATA START-END         START to END, to prefix.MET, the rest to
  --met FILE, --fal FILE          prefix.FAL, or to these files
Answers that depend on the record are checked against the first record, as
the operations before leave it. The batch tools, names exactly as given:
  --size-test FILE   --fix SIZE [--pad N] FILE   --split COLUMN FILE
  --glue FILE FILE2
Files:
  -o, --output FILE  the output; without it the operations write to standard
                     output, the tools and the Filter beside the input
  -                  standard input as the input, standard output as output
  --append           add to an output that exists (else it is refused,
                     never overwritten)
  -q, --quiet        no progress bar and no summary on standard error
  -h, --help         this text;  -V, --version  the name and the version

Exit status: 0 done, or ended by the user; 1 refused (an answer the checks
refuse, an output that exists, the size message, "No Action taken!", the
end of the numbering); 2 a command line the interface for scripts cannot
take; the failure's code when a file or a record failed (53 no such file,
61 disk full, 5 a record too long, ...); 68 the editor cannot start (no
terminal, or one that cannot place the cursor); 128 plus the signal's
number when a signal ended the program (141: a reader of the output left).

The manual: doc/vornsdf.1 in the sources, man vornsdf once installed.
)";
}

std::string version_text() {
    // The first piece is made a std::string because two plain literals cannot be joined with +.
    return std::string("vornsdf ") + VORN_VERSION + "\n";
}

std::string failure_message(const RunFailure& failure) {
    // Works on a copy, so the caller's failure keeps the real file name and only the printed one
    // is escaped.
    RunFailure shown = failure;
    shown.file = shown_name(failure.file);
    return failure_line(shown);
}

std::string shown_name(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        // Without the cast, a platform with signed char would see bytes from 128 up as negative,
        // hence below 32, and would escape every UTF-8 letter.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            // Holds a backslash, three octal digits and the terminating zero, five bytes in all. A
            // line feed (10) becomes \012 and byte 127 becomes \177; the fixed width keeps a digit
            // that follows in the name apart from the code.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

void tell(std::string_view message) {
    // A string_view need not end in a zero byte, so the length is passed along, as the int that
    // the precision argument requires.
    std::fprintf(stderr, "vornsdf: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

}  // namespace vorn::cli
