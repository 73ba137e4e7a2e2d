// "Aleatorio": 100 trials, each from a random pose near the moving mesh's
// current one, running both alignments, with a trial log and each trial's
// result files.
#pragma once

#include <ctime>

// Calendar time in whole seconds (also stored through t when not null).
time_t current_time(time_t *t);

// The "Aleatorio" callback (the id is not used).
void random_experiment(int id);
