#pragma once

#include <QVector>

class ByteReader;
class Utf8Text;

// What the commands work on besides the reader: the return offsets of taken calls, the goto
// option, and the longest dialogue text of the walk so far.
struct CommandContext {
    ByteReader &reader;
    QVector<int> &returnStack;
    bool executeGoto = false;
    int maxMessageLength = 0;
    // Nobody reads the description: the fields are read and checked as for printing, and
    // nothing is appended.
    bool quiet = false;
    // When set, the description is printed here as UTF-8 instead of into the reader's output.
    Utf8Text *utf8Output = nullptr;
};

// Decodes the command whose opcode is at the reader's cursor, appends its description piece by
// piece as its fields are read, and leaves the cursor just past the command, or at the target of
// a taken jump, call or return. Returns the offset just past the command's last byte.
// Throws a ReadError: OutOfRange from the reader (the pieces so far stay in the output), or
// UnknownCombination and ReturnWithoutCall (a taken return that finds no call to return to)
// with the cursor back at the opcode and nothing appended.
int runCommand(CommandContext &context);

// Whether the opcode has a row in the command table.
bool hasCommand(int opcode);
