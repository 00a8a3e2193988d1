// The admin layout: every admin and setup screen, the login screen shown first.
AdminLoginScreen { id: AdminLogin anchors: fill }
StallDiagnostics { id: StallDiagnostics anchors: fill visible: false }
SonarAnalysis { id: SonarAnalysis anchors: fill visible: false }
SetupOrientation { id: SetupOrientation anchors: fill visible: false }
SetupHardware { id: SetupHardware anchors: fill visible: false }
SetupIdentity { id: SetupIdentity anchors: fill visible: false }
SetupTimezone { id: SetupTimezone anchors: fill visible: false }
SetupRedButtonAuto { id: SetupRedButtonAuto anchors: fill visible: false }
SetupRedButtonManual { id: SetupRedButtonManual anchors: fill visible: false }
SetupSummary { id: SetupSummary anchors: fill visible: false }
