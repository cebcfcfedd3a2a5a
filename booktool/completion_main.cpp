// booktool_completion FILE: writes booktool's bash completion, made from
// its command table, to FILE; the build runs it, and the completion is
// installed from there.
#include "booktool/commands/command_table.h"
#include "booktool/lib/base/output.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    OutputWriter writer(argv[1]);
    writer.put(bash_completion());
    return writer.commit() ? 0 : 1;
}
