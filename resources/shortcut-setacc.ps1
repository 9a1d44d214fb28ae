# Sets or removes the account a shortcut signs in as. Inputs: QM_LNK, QM_ACC.
$ErrorActionPreference = 'SilentlyContinue'

try {
    $shell = New-Object -ComObject WScript.Shell
    $link = $shell.CreateShortcut($env:QM_LNK)
    # (without regard to letter case, as the identity rule reads the switch)
    $arguments = $link.Arguments -replace '\s+--account\s+\w+', ''
    if ($env:QM_ACC) { $arguments += ' --account ' + $env:QM_ACC }
    $link.Arguments = $arguments
    $link.Save()
} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}
Set-QmAumid $env:QM_LNK (Get-QmAumid $arguments)
