// The one place every protocol pause and long wait goes through, so that the
// core tests can run the same procedures faster than real time.
#pragma once

namespace qwj {

// Scale applied to pauses and to the waits that callers pass through
// Scaled(); 1.0 in the program, smaller in fast tests.
void SetTimeScale(double scale);
double GetTimeScale();
unsigned Scaled(unsigned ms);
// Sleeps Scaled(ms) milliseconds.
void Pause(unsigned ms);

} // namespace qwj
