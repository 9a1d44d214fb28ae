# Creates an instance shortcut on the desktop and/or in the Start menu and prints the path of
# each link made. Inputs: QM_DESKTOP, QM_START, QM_NAME, QM_EXE, QM_ID, QM_JOIN, QM_ACC, QM_ICO.
$ErrorActionPreference = 'SilentlyContinue'

$shell = New-Object -ComObject WScript.Shell
$folders = @()
if ($env:QM_DESKTOP -eq '1') { $folders += [Environment]::GetFolderPath('Desktop') }
if ($env:QM_START -eq '1') { $folders += [Environment]::GetFolderPath('Programs') }

$arguments = '--launch ' + $env:QM_ID
if ($env:QM_JOIN) { $arguments += ' --join ' + $env:QM_JOIN }
if ($env:QM_ACC) { $arguments += ' --account ' + $env:QM_ACC }

foreach ($folder in $folders) {
    $path = Join-Path $folder ($env:QM_NAME + '.lnk')
    $link = $shell.CreateShortcut($path)
    $link.TargetPath = $env:QM_EXE
    $link.Arguments = $arguments
    $link.WorkingDirectory = Split-Path -Parent $env:QM_EXE
    $link.IconLocation = $env:QM_ICO
    $link.Description = 'Launch ' + $env:QM_NAME + ' with Quillmora'
    try {
        $link.Save()
    } catch {
        [Console]::Error.WriteLine($_.Exception.Message)
        exit 1
    }
    Set-QmAumid $path (Get-QmAumid $arguments)
    Write-Output $link.FullName
}
