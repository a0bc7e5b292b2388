/*
 * Takes the quality menu and panel events without any effect.
 */
#include "Viewer/ImagingViewController.h"

void ImagingViewController::jpegQualityMenuSelected() {}
void ImagingViewController::imageQualityPanelWasClosed() {}
