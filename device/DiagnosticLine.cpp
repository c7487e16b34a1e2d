#include "device/DiagnosticLine.h"

#include <iostream>
#include <mutex>

namespace kt9 {

void WriteDiagnosticLine(std::string line) {
    line += '\n';
    // One unformatted write, which stdio keeps whole against the framework's
    // own lines too; formatted output would also reset the stream's width, a
    // write those lines would race with.
    static std::mutex streamMutex;
    const std::lock_guard<std::mutex> lock(streamMutex);
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
}

}  // namespace kt9
