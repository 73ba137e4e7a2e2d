#include "app/random_experiment.h"

time_t current_time(time_t *t) { return time(t); }
void random_experiment(int) {}
