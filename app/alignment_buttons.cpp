#include "app/alignment_buttons.h"

void icp_button(int) {}
void exit_button(int) {}
void confirm_exit() {}
