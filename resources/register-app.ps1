# Registers the launcher for this user: Start-menu links, the installed-apps entry and the
# .qminst file type. Inputs: QM_EXE, QM_VER, QM_ICO. Prints "ok". A link or registry value that
# cannot be written ends the run with its text on standard error and exit code 1; only the icons
# of the user's other links to the program are changed as far as they can be.
$ErrorActionPreference = 'Stop'

try {
    $exe = $env:QM_EXE
    $iconFile = $env:QM_ICO
    if (-not $iconFile) { $iconFile = $exe }
    $icon = $iconFile + ',0'
    $folder = Split-Path -Parent $exe
    $shell = New-Object -ComObject WScript.Shell
    $programs = [Environment]::GetFolderPath('Programs')

    function New-QmLink([string]$Name, [string]$Arguments, [string]$Description) {
        $path = Join-Path $programs ($Name + '.lnk')
        $link = $shell.CreateShortcut($path)
        $link.TargetPath = $exe
        $link.Arguments = $Arguments
        $link.WorkingDirectory = $folder
        $link.IconLocation = $icon
        $link.Description = $Description
        $link.Save()
        Set-QmAumid $path 'Quillmora.Launcher'
    }
    New-QmLink 'Quillmora' '' 'Quillmora - a modern Minecraft launcher'
    New-QmLink 'Uninstall Quillmora' '--uninstall' 'Remove Quillmora from this computer'

    $key = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmora'
    New-Item -Path $key -Force | Out-Null
    Set-ItemProperty -Path $key -Name 'DisplayName' -Value 'Quillmora'
    Set-ItemProperty -Path $key -Name 'DisplayVersion' -Value $env:QM_VER
    Set-ItemProperty -Path $key -Name 'Publisher' -Value 'Pelloran / OSTREVIK'
    Set-ItemProperty -Path $key -Name 'DisplayIcon' -Value $icon

    foreach ($entry in Get-QmLinks) {
        try {
            $path = $entry.File.FullName
            $link = $shell.CreateShortcut($path)
            if ($link.TargetPath -ne $exe) { continue }
            if ($link.Arguments -ne '' -and $link.Arguments -ne '--uninstall') { continue }
            if ($link.IconLocation -eq $icon) { continue }
            $link.IconLocation = $icon
            $link.Save()
            Set-QmAumid $path 'Quillmora.Launcher'
        } catch {}
    }

    Set-ItemProperty -Path $key -Name 'InstallLocation' -Value $folder
    Set-ItemProperty -Path $key -Name 'UninstallString' -Value ('"' + $exe + '" --uninstall')
    New-ItemProperty -Path $key -Name 'NoModify' -PropertyType DWord -Value 1 -Force | Out-Null
    New-ItemProperty -Path $key -Name 'NoRepair' -PropertyType DWord -Value 1 -Force | Out-Null

    $classes = 'HKCU:\Software\Classes'
    New-Item -Path "$classes\.qminst" -Force | Out-Null
    Set-Item -Path "$classes\.qminst" -Value 'Quillmora.Instance'
    New-Item -Path "$classes\Quillmora.Instance" -Force | Out-Null
    Set-Item -Path "$classes\Quillmora.Instance" -Value 'Quillmora instance'
    New-Item -Path "$classes\Quillmora.Instance\DefaultIcon" -Force | Out-Null
    Set-Item -Path "$classes\Quillmora.Instance\DefaultIcon" -Value $icon
    New-Item -Path "$classes\Quillmora.Instance\shell\open\command" -Force | Out-Null
    Set-Item -Path "$classes\Quillmora.Instance\shell\open\command" -Value ('"' + $exe + '" "%1"')

} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}

Write-Output 'ok'
