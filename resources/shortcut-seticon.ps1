# Gives one shortcut another picture. Inputs: QM_LNK, QM_ICO.
$ErrorActionPreference = 'SilentlyContinue'

try {
    $shell = New-Object -ComObject WScript.Shell
    $link = $shell.CreateShortcut($env:QM_LNK)
    $link.IconLocation = $env:QM_ICO + ',0'
    $link.Save()
} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}
Set-QmAumid $env:QM_LNK (Get-QmAumid $link.Arguments)
