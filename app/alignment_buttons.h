// The alignment buttons "ICP" and "ICP_Color", and "SALIR".
#pragma once

// id 1: geometric ICP; id 2: colour-assisted ICP.
void icp_button(int id);

// "SALIR": asks, and ends the process with status 0 on Yes.
void exit_button(int id);
void confirm_exit();
