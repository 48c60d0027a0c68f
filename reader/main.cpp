// tavrinexp: the reader program.

#include "reader/ui/reader_startup.h"

int main(int argc, char** argv) {
    return tvx::runReader(argc, argv);
}
