/*
 * Accepts an action dictionary and ignores it, whatever it holds.
 */
#include "TovUIElements/TovPresentedViewControllerDelegate.h"

void TovPresentedViewControllerDelegate::performAction(const base::Dictionary&) {}
