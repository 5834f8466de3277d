/*
 * Runs one task on a named executor and turns the answer it leaves into the exit code.
 */
#include "norvik/SerialExecutor.h"

#include <cstdio>

int main()
{
    int answer = 0;
    norvik::SerialExecutor executor("consumer");
    executor.runAndWait([&answer] { answer = 42; });
    std::printf("consumer: the executor ran the task, answer %d\n", answer);
    return answer == 42 ? 0 : 1;
}
