// platform-page-trial: the page helper (platform/html/HelperProcessBudget.h). Started by the platform library with
// its socket as descriptor 3; it tries the pages it is given until the socket closes.
#include "platform/html/PageTrialServer.h"

int main() { ui::servePageTrials(3); }
